#include "menus/Hud/HudWidget.h"

// Widget conditions and instructions; none are known yet.
int HudWidget::SA_CheckCondition(const StateAutomat::State&, int, int, int)
{
    return 0;
}

void HudWidget::ProcessScriptInstruction(int, int) {}
