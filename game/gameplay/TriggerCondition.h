// Multi-object trigger conditions: a test over the statuses of a list of other objects, used by
// puzzles where several levers must be pulled, or plates stepped on in a given order. A game
// object holds at most one (it owns it and deletes it when it is replaced or the object goes);
// its script builds it through CreateTriggerCondition and asks IsTriggered with itself as the
// base of relative ids. A status is the low byte of an object's status word, read as signed.
// Renderer thread only. A condition never fails loudly: an id naming no object fails its test.
#pragma once

class GameObject;

class TriggerCondition {
public:
    TriggerCondition() = default;
    TriggerCondition(const TriggerCondition&) = delete;
    TriggerCondition& operator=(const TriggerCondition&) = delete;

    // `self` is the object holding the condition; relative ids (-1, -2, ...) resolve from it.
    virtual bool IsTriggered(GameObject* self) = 0;
    // How many objects must pass; conditions that test every object ignore it.
    virtual void SetCheckNum(int) {}
    virtual ~TriggerCondition();
};

// A comparison of one status with a fixed value.
class CheckObjectStatusCondition : public TriggerCondition {
public:
    enum StatusCheckFunc {
        kNever = 0,
        kEqual = 1,
        kGreater = 2,
        kLess = 3,
        kAtMost = 4,
        kAtLeast = 5,
    };

    CheckObjectStatusCondition(int value, int checkFunction);

    // Any check function outside 1 to 5 never passes.
    bool IsTargetStatusCheckPassed(int status) const;

    int GetCheckFunction() const { return m_checkFunction; }
    int GetValue() const { return m_value; }

protected:
    int m_checkFunction;
    int m_value;
};

// Passes when every listed object passes the check (or, after SetCheckNum(n), when n of them
// do). Objects named by an id of 0 or more are read from the saved object state, so the test
// also works for objects whose world is not loaded; relative ids name live objects.
class CheckMultiObjectStatusCondition : public CheckObjectStatusCondition {
public:
    static constexpr int kMaxIds = 10;
    static constexpr int kAll = -1;

    // Takes the first kMaxIds of `count` ids; a negative count takes none.
    CheckMultiObjectStatusCondition(int count, int value, const int* ids, int checkFunction);

    bool IsTriggered(GameObject* self) override;
    void SetCheckNum(int n) override { m_checkNum = n; }

    int GetCheckNum() const { return m_checkNum; }
    int GetCount() const { return m_count; }
    const int* GetIds() const { return m_ids; }

protected:
    int m_checkNum = kAll;
    int m_count = 0;
    int m_ids[kMaxIds] = {};
};

// Passes when every listed live object passes the check and they reached their statuses in list
// order (status-change times never decreasing along the list). Every object must pass.
class CheckMultiObjectStatusOrderedCondition : public CheckMultiObjectStatusCondition {
public:
    using CheckMultiObjectStatusCondition::CheckMultiObjectStatusCondition;

    bool IsTriggered(GameObject* self) override;
    void SetCheckNum(int) override {}
};

// Reads a comma-separated list of decimal ids (each may carry a leading minus) into `ids`,
// stopping at the first other character or the end; keeps at most `capacity` ids and returns how
// many it kept. A list that does not start with a number (or null) is empty. A value beyond the
// int range is clamped to it.
int ParseTriggerIds(const char* text, int* ids, int capacity);

// The condition of a script's kind: 0-4 test every object (equal, greater than, less than, at
// most, at least), 5-9 the same in order; any other kind tests every object with a check that
// never passes. The caller owns the result (never null).
TriggerCondition* CreateTriggerCondition(int kind, int value, const char* ids);
