// The instructions that leave the game for the host (187 exit, 202 the maker's social page), on
// the real VM with the host's stand-ins recording what they are asked.
#include <gtest/gtest.h>

#include "game/jni/JniTestSupport.h"
#include "generic/core/Application.h"
#include "generic/sys/GameSettings.h"
#include "menus/Hud/HudWidget.h"

namespace {

using jnitest::HostTest;
using jnitest::takeCalls;

TEST_F(HostTest, ExitAndTheSocialPageGoToTheHost)
{
    initAll();
    HudWidget widget(0, nullptr);
    widget.ProcessScriptInstruction(187, 0);
    EXPECT_EQ(takeCalls(), "main: Exit()");
    for (int language : {0, 3, 11}) {
        GameSettings::GetInstance()->SetLanguage(language);
        widget.ProcessScriptInstruction(202, 0);
        EXPECT_EQ(takeCalls(),
                  std::string("main: openBrowser(") + Application::kSocialPageAddress + ")")
            << language;
    }
    widget.ProcessScriptInstruction(186, 0);
    widget.ProcessScriptInstruction(188, 0);
    EXPECT_EQ(takeCalls(), "") << "the menu's own instructions ask the host nothing here";
}

}  // namespace
