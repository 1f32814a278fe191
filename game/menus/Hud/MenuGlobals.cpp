/*
 * Holds the shared menu navigation variables and their reset, which repeats each starting value by
 * hand, so a variable added or changed here needs the same change in ResetMenuGlobals.
 */
#include "menus/Hud/MenuGlobals.h"

int menuCurr = 0;
int selMenuItem = 0;
int selTypeMenu = 0;
int inGameMenuPos = 0;
int helpMenuPos = 0;
int inforMenuCurr = 0;
int iPosHelpIGM = 3;
int isClickBtnExit = 0;
int isSelectOK = 0;
int isMenuSaveWidget = 0;
int checkPushBox = 0;
bool g_isCustomizing = false;
int g_hudFlashTimer = 0;
int g_hudHoldTimer = 0;

void ResetMenuGlobals()
{
    menuCurr = selMenuItem = selTypeMenu = inGameMenuPos = helpMenuPos = inforMenuCurr = 0;
    iPosHelpIGM = 3;
    isClickBtnExit = isSelectOK = isMenuSaveWidget = 0;
    checkPushBox = 0;
    g_isCustomizing = false;
    g_hudFlashTimer = g_hudHoldTimer = 0;
}
