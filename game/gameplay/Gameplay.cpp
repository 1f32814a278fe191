#include "gameplay/Gameplay.h"

Gameplay* Gameplay::s_instance = nullptr;
