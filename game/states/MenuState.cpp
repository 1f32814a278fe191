/*
 * Registers the newest menu state in s_pInstance, which only that one's destructor clears.
 */
#include "states/MenuState.h"

MenuState* MenuState::s_pInstance = nullptr;

MenuState::MenuState()
{
    s_pInstance = this;
}

MenuState::~MenuState()
{
    if (s_pInstance == this)
        s_pInstance = nullptr;
}
