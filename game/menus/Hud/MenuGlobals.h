// Navigation state shared by the menus and the widget input: which item of which menu the keys
// have reached, and the flags the key rules set and read. Plain globals, game thread only; all 0
// at start except iPosHelpIGM (3).
#pragma once

// g_nScreenState and g_isResetHightligh belong to the application shell (Application.h).
#include "generic/core/Application.h"

extern int menuCurr;
extern int selMenuItem;
extern int selTypeMenu;
extern int inGameMenuPos;
extern int helpMenuPos;
extern int inforMenuCurr;
extern int iPosHelpIGM;
extern int isClickBtnExit;
extern int isSelectOK;
extern int isMenuSaveWidget;
// The visible flag of "button_pushBox", copied each update.
extern int checkPushBox;
// True while the layout editor runs: set by a click on "Customize", cleared by "accept"/"back".
extern bool g_isCustomizing;
// One blink count and one long-press count for every widget.
extern int g_hudFlashTimer;
extern int g_hudHoldTimer;

// Back to the start values (tests, a new game).
void ResetMenuGlobals();
