// The kit's test level on a data root: the resources at their ids, as the game's resource
// manager finds them, and as the independent reader (read_gamedata.py) reads them.
#include <gtest/gtest.h>

#include "databuild/Level.h"
#include "game/testsupport/LevelFixture.h"

namespace {

using namespace databuild;

class LevelKit : public gameplaytest::LevelFixture {};

TEST_F(LevelKit, ResourcesSitAtTheirIds)
{
    for (int id : {kLevelWorldListId, kLevelRoomMapId, kLevelListAId, kLevelListBId,
                   kLevelMetatypeTableId, kLevelQuestListId}) {
        EXPECT_FALSE(level.pathOf(id).empty()) << id;
        int size = 0;
        EXPECT_NE(FileManager::s_mgr->_Load(id, &size), nullptr) << id;
        EXPECT_GT(size, 0) << id;
        FileManager::s_mgr->_Unload(id);
    }
}

}  // namespace
