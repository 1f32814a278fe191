/*
 * Gives the two counted handle types their constructors, assignment and destructor from one macro
 * body, so that the reference rule is written once. Construction from an object or from another
 * handle first fills the fields and then calls TakeReference, which asks the engine for the object
 * and retains it only if one is found. Assignment and destruction go through DropReference, which
 * leaves the counting to the engine's drop method. The engine is reached through a pointer to the
 * engine's pointer, so once that pointer is null, handles that outlive the engine change no
 * counts.
 */
#include "engine/Handle.h"

#include "engine/SonvelEngineInternal.h"

namespace sonvel {

// A handle takes its reference on the object it names, found through its time stamp (so that a
// copy of a stale handle never touches a dead object); a handle without an engine holds nothing.
#define SONVEL_HANDLE_REFERENCES(HandleType, Resolve, Drop)                                        \
    HandleType::HandleType(int64_t id, SonvelEngineInternal** engine, Handlable* object,           \
                           unsigned int stampValue, unsigned int stampSlot)                        \
        : Handle(id, engine, object, stampValue, stampSlot)                                        \
    {                                                                                              \
        TakeReference();                                                                           \
    }                                                                                              \
    HandleType::HandleType(const HandleType& other) : Handle(other)                                \
    {                                                                                              \
        TakeReference();                                                                           \
    }                                                                                              \
    HandleType& HandleType::operator=(const HandleType& other)                                     \
    {                                                                                              \
        if (this == &other)                                                                        \
            return *this;                                                                          \
        DropReference();                                                                           \
        CopyFields(other);                                                                         \
        TakeReference();                                                                           \
        return *this;                                                                              \
    }                                                                                              \
    HandleType::~HandleType()                                                                      \
    {                                                                                              \
        DropReference();                                                                           \
    }                                                                                              \
    void HandleType::TakeReference()                                                               \
    {                                                                                              \
        SonvelEngineInternal* engine = GetEngine();                                                \
        if (!engine || IsInvalid())                                                                \
            return;                                                                                \
        if (Handlable* object = engine->Resolve(*this))                                            \
            object->Retain();                                                                      \
    }                                                                                              \
    void HandleType::DropReference()                                                               \
    {                                                                                              \
        if (SonvelEngineInternal* engine = GetEngine())                                            \
            engine->Drop(*this);                                                                   \
    }

// The two types differ only in the engine methods named here, so a new handle type needs its own
// resolve and drop pair as well as a line here. Assignment drops before it copies because the drop
// needs the old id and engine, which CopyFields overwrites: when a handle naming id 5 is assigned
// one naming id 7, the reference on 5 is given up, the fields change, and 7 is then retained.
// Assigning a handle to itself returns early and leaves the count alone. The declared copies
// suppress implicit moves, so a std::move also copies.
SONVEL_HANDLE_REFERENCES(DataHandle, ResolveData, DropDataReference)
SONVEL_HANDLE_REFERENCES(EmitterHandle, ResolveEmitter, DropEmitterReference)

#undef SONVEL_HANDLE_REFERENCES

}  // namespace sonvel
