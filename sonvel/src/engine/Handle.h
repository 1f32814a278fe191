// Handles: value types through which callers name engine objects. A handle carries the object's
// 64-bit id, a cached pointer guarded by a time stamp (a generation of one of 16 slots), and a
// reference on the object that keeps it from dying while the handle lives. Ids are never
// reused, so a handle of a destroyed object finds nothing. Used on the engine's thread only.
#pragma once

#include <cstdint>

namespace sonvel {

class SonvelEngineInternal;

// Base of every engine object a handle can name (data sources, emitters).
class Handlable {
public:
    Handlable(int64_t id, unsigned int slot) : m_id(id), m_timeStampSlot(slot) {}
    virtual ~Handlable() = default;
    Handlable(const Handlable&) = delete;
    Handlable& operator=(const Handlable&) = delete;

    virtual void Retain() { ++m_referenceCount; }
    // Never below 0.
    virtual void Release()
    {
        if (m_referenceCount > 0)
            --m_referenceCount;
    }

    int64_t GetId() const { return m_id; }
    int GetReferenceCount() const { return m_referenceCount; }
    unsigned int GetTimeStampSlot() const { return m_timeStampSlot; }

private:
    int64_t m_id;
    int m_referenceCount = 0;
    unsigned int m_timeStampSlot;
};

class Handle {
public:
    Handle() = default;
    Handle(int64_t id, SonvelEngineInternal** engine, Handlable* object, unsigned int stampValue,
           unsigned int stampSlot)
        : m_id(id), m_stampValue(stampValue), m_stampSlot(stampSlot), m_object(object),
          m_engine(engine), m_constructedWith(object)
    {
    }
    virtual ~Handle() = default;

    virtual int64_t GetId() const { return m_id; }
    virtual Handlable* GetObjectPointer() const { return m_object; }
    virtual void GetTimeStamp(unsigned int& value, unsigned int& slot) const
    {
        value = m_stampValue;
        slot = m_stampSlot;
    }
    virtual void SetTimeStamp(unsigned int value, unsigned int slot)
    {
        m_stampValue = value;
        m_stampSlot = slot;
    }
    // Handles are equal when their ids are.
    bool operator==(const Handle& other) const { return m_id == other.m_id; }
    bool operator!=(const Handle& other) const { return m_id != other.m_id; }
    bool IsInvalid() const { return m_id == -1; }
    // The engine whose references this handle holds; null for a handle that holds none.
    SonvelEngineInternal* GetEngine() const { return m_engine ? *m_engine : nullptr; }

protected:
    void CopyFields(const Handle& other)
    {
        m_id = other.m_id;
        m_stampValue = other.m_stampValue;
        m_stampSlot = other.m_stampSlot;
        m_object = other.m_object;
        m_engine = other.m_engine;
        m_constructedWith = other.m_constructedWith;
    }

    int64_t m_id = -1;
    unsigned int m_stampValue = 0;
    unsigned int m_stampSlot = 0;
    Handlable* m_object = nullptr;
    SonvelEngineInternal** m_engine = nullptr;
    Handlable* m_constructedWith = nullptr;
};

// A data source's handle; copies hold references too.
class DataHandle : public Handle {
public:
    DataHandle() = default;
    DataHandle(int64_t id, SonvelEngineInternal** engine, Handlable* object,
               unsigned int stampValue, unsigned int stampSlot);
    DataHandle(const DataHandle& other);
    DataHandle& operator=(const DataHandle& other);
    ~DataHandle() override;

private:
    void TakeReference();
    void DropReference();
};

// An emitter's handle; copies hold references too.
class EmitterHandle : public Handle {
public:
    EmitterHandle() = default;
    EmitterHandle(int64_t id, SonvelEngineInternal** engine, Handlable* object,
                  unsigned int stampValue, unsigned int stampSlot);
    EmitterHandle(const EmitterHandle& other);
    EmitterHandle& operator=(const EmitterHandle& other);
    ~EmitterHandle() override;

private:
    void TakeReference();
    void DropReference();
};

}  // namespace sonvel
