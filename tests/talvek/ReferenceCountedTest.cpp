#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"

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
    CTracked* copy = new CTracked(*original);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_TRUE(copy->drop());
    EXPECT_FALSE(original->drop());
    EXPECT_TRUE(original->drop());
    EXPECT_EQ(log.destructions, 2);
}

}  // namespace
