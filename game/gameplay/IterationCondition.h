// Tests that the object look-ups apply to each object of a list (GameObjectList::GetFirst,
// FillList, ForEachIf). A condition holds only what it compares; strings and arrays handed to a
// condition are borrowed and must outlive it, as must the conditions combined by And and Or.
// Renderer thread only.
#pragma once

class GameObject;

class IterationCondition {
public:
    virtual ~IterationCondition();
    // The int is not interpreted; every caller passes 0.
    virtual bool IsRespected(GameObject& object, int unused) const = 0;
};

class IterationConditionType : public IterationCondition {
public:
    explicit IterationConditionType(int type) : m_type(type) {}
    bool IsRespected(GameObject& object, int unused) const override;

private:
    int m_type;
};

class IterationConditionNotType : public IterationCondition {
public:
    explicit IterationConditionNotType(int type) : m_type(type) {}
    bool IsRespected(GameObject& object, int unused) const override;

private:
    int m_type;
};

// The object's metatype as GameObject::GetMetatype gives it (looked up from its name on first
// use).
class IterationConditionMetatype : public IterationCondition {
public:
    explicit IterationConditionMetatype(int metatype) : m_metatype(metatype) {}
    bool IsRespected(GameObject& object, int unused) const override;

private:
    int m_metatype;
};

// One of the first `count` entries of `metatypes`; a count of 0 or less (or a null array)
// matches nothing.
class IterationConditionMetatypes : public IterationCondition {
public:
    IterationConditionMetatypes(int count, const int* metatypes)
        : m_count(count), m_metatypes(metatypes)
    {
    }
    bool IsRespected(GameObject& object, int unused) const override;

private:
    int m_count;
    const int* m_metatypes;
};

// A name beginning with the prefix, ignoring case. An object without a name never matches; a
// null prefix matches nothing, an empty one every named object.
class IterationConditionPrefix : public IterationCondition {
public:
    IterationConditionPrefix() = default;
    explicit IterationConditionPrefix(const char* prefix) { SetPrefix(prefix); }
    void SetPrefix(const char* prefix);
    bool IsRespected(GameObject& object, int unused) const override;

private:
    const char* m_prefix = nullptr;
    int m_length = 0;
};

// The whole name, case sensitive. A null name matches nothing.
class IterationConditionName : public IterationCondition {
public:
    explicit IterationConditionName(const char* name) : m_name(name) {}
    bool IsRespected(GameObject& object, int unused) const override;

private:
    const char* m_name;
};

// Any of the bits set in the object's current flags.
class IterationConditionFlag : public IterationCondition {
public:
    explicit IterationConditionFlag(int mask) : m_mask(mask) {}
    bool IsRespected(GameObject& object, int unused) const override;

private:
    int m_mask;
};

// Any of the bits set in the flags the object's record gave it.
class IterationConditionInitialFlag : public IterationCondition {
public:
    explicit IterationConditionInitialFlag(int mask) : m_mask(mask) {}
    bool IsRespected(GameObject& object, int unused) const override;

private:
    int m_mask;
};

// Never respected: markers are not game objects.
class IterationConditionMarkerName : public IterationCondition {
public:
    explicit IterationConditionMarkerName(const char* name) : m_name(name) {}
    bool IsRespected(GameObject& object, int unused) const override;
    const char* GetName() const { return m_name; }

private:
    const char* m_name;
};

class IterationConditionWorldId : public IterationCondition {
public:
    explicit IterationConditionWorldId(int worldId) : m_worldId(worldId) {}
    bool IsRespected(GameObject& object, int unused) const override;

private:
    int m_worldId;
};

// An object the attacker may hit with an attack of the body mask: a visible character (flags
// 0x8000 and 0x2) that is not invulnerable (0x80000), has hit points left, shares no faction
// bit (0x10000, 0x20000) with the attacker and whose body kind has a bit of the mask. The
// character flag comes from data, so an object that is not built as a character never matches.
// A null attacker has no faction.
class IterationConditionCanAttack : public IterationCondition {
public:
    IterationConditionCanAttack(GameObject* attacker, int bodyMask)
        : m_attacker(attacker), m_bodyMask(bodyMask)
    {
    }
    bool IsRespected(GameObject& object, int unused) const override;

private:
    GameObject* m_attacker;
    int m_bodyMask;
};

// All of up to kMaxConditions conditions, tested in order up to the first that fails; none
// at all is respected. Conditions past the limit are refused with a log line.
class IterationConditionAnd : public IterationCondition {
public:
    static constexpr int kMaxConditions = 8;

    IterationConditionAnd() = default;
    IterationConditionAnd& And(const IterationCondition& condition);
    bool IsRespected(GameObject& object, int unused) const override;
    int GetCount() const { return m_count; }

private:
    const IterationCondition* m_conditions[kMaxConditions] = {};
    int m_count = 0;
};

// Any of up to kMaxConditions conditions, tested in order up to the first that holds; none at
// all is never respected. Conditions past the limit are refused with a log line.
class IterationConditionOr : public IterationCondition {
public:
    static constexpr int kMaxConditions = 8;

    IterationConditionOr() = default;
    IterationConditionOr& Or(const IterationCondition& condition);
    bool IsRespected(GameObject& object, int unused) const override;
    int GetCount() const { return m_count; }

private:
    const IterationCondition* m_conditions[kMaxConditions] = {};
    int m_count = 0;
};
