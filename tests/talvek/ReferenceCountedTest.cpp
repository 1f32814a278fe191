/*
 * Checks two reference-counted bases: one with virtual operations whose count starts at 1 or at a
 * value given to its constructor, and a template without a virtual table whose count starts at 0.
 * The tracked types write to a log or counter owned by the test, because the object is already
 * gone when the expectations run. A count is driven by hand with grab and drop, where drop returns
 * true for the call that destroys the object, or by boost::intrusive_ptr.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IObject.h"
#include "talvek/IReferenceCounted.h"
#include "talvek/ISharedObject.h"

namespace {

// Counts onDelete calls and destructions, and checks that onDelete comes first.
struct SLifeLog {
    int onDeleteCalls = 0;
    int destructions = 0;
    bool onDeleteBeforeDestruction = false;
};

class CTracked : public talvek::IReferenceCounted {
public:
    explicit CTracked(SLifeLog& log) : m_log(log) {}
    ~CTracked() override
    {
        // Comparing with exactly 1 leaves the flag false both when onDelete was skipped and when
        // it ran twice.
        m_log.onDeleteBeforeDestruction = m_log.onDeleteCalls == 1;
        ++m_log.destructions;
    }

protected:
    void onDelete() override { ++m_log.onDeleteCalls; }

private:
    SLifeLog& m_log;
};

// An object always handed out in an intrusive pointer starts at 0.
class CHandedOut : public talvek::IReferenceCounted {
public:
    explicit CHandedOut(SLifeLog& log) : IReferenceCounted(0), m_log(log) {}
    ~CHandedOut() override { ++m_log.destructions; }

private:
    SLifeLog& m_log;
};

TEST(ReferenceCounted, StartsAtOneAndDropDeletesAtZeroAfterOnDelete)
{
    SLifeLog log;
    CTracked* object = new CTracked(log);
    EXPECT_EQ(object->getReferenceCount(), 1);
    object->grab();
    EXPECT_EQ(object->getReferenceCount(), 2);
    EXPECT_FALSE(object->drop());
    EXPECT_EQ(log.destructions, 0);
    EXPECT_TRUE(object->drop());
    EXPECT_EQ(log.onDeleteCalls, 1);
    EXPECT_EQ(log.destructions, 1);
    EXPECT_TRUE(log.onDeleteBeforeDestruction);
}

TEST(ReferenceCounted, IntrusivePointersGrabAndDrop)
{
    SLifeLog log;
    {
        // The pointer's own grab takes the count from 0 to 1; from a start of 1 it would be 2, and
        // the object would outlive both pointers.
        boost::intrusive_ptr<CHandedOut> first(new CHandedOut(log));
        EXPECT_EQ(first->getReferenceCount(), 1);
        boost::intrusive_ptr<const CHandedOut> second = first;
        EXPECT_EQ(first->getReferenceCount(), 2);
    }
    EXPECT_EQ(log.destructions, 1);
}

TEST(ReferenceCounted, ACopyIsANewObjectWithItsOwnReference)
{
    SLifeLog log;
    CTracked* original = new CTracked(log);
    original->grab();
    // The original stands at 2 here, so a copied count would show as 2 and the copy's single drop
    // would not destroy it. Both objects write to the same log, which ends at two destructions.
    CTracked* copy = new CTracked(*original);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_TRUE(copy->drop());
    EXPECT_FALSE(original->drop());
    EXPECT_TRUE(original->drop());
    EXPECT_EQ(log.destructions, 2);
}

// A light-like value type: counted without a virtual table, starting at 0.
class CSharedValue : public talvek::ISharedObject<CSharedValue> {
public:
    explicit CSharedValue(int& destructions) : m_destructions(destructions) {}
    ~CSharedValue() { ++m_destructions; }

private:
    int& m_destructions;
};

TEST(SharedObject, StartsAtZeroAndTheLastPointerDestroysIt)
{
    static_assert(!std::is_polymorphic<CSharedValue>::value, "no virtual table");
    int destructions = 0;
    {
        boost::intrusive_ptr<CSharedValue> first(new CSharedValue(destructions));
        EXPECT_EQ(first->getReferenceCount(), 1);
        // The count lives in the object, so a second pointer made from the raw address joins it
        // instead of starting one of its own.
        boost::intrusive_ptr<const CSharedValue> second(first.get());
        EXPECT_EQ(first->getReferenceCount(), 2);
        first.reset();
        EXPECT_EQ(destructions, 0);
    }
    EXPECT_EQ(destructions, 1);
}

TEST(SharedObject, GrabAndDropByHand)
{
    int destructions = 0;
    CSharedValue* value = new CSharedValue(destructions);
    value->grab();
    value->grab();
    EXPECT_FALSE(value->drop());
    EXPECT_TRUE(value->drop());
    EXPECT_EQ(destructions, 1);
}

TEST(Object, IsAnEmptyBase)
{
    static_assert(std::is_empty<talvek::IObject>::value, "no data");
    static_assert(!std::is_polymorphic<talvek::IObject>::value, "no virtual operations");
}

}  // namespace
