#pragma once
// A core header that reaches up into the heroes: the layering check must
// refuse this tree (tests/CMakeLists.txt, Layering.RefusesAnUpwardInclude).
#include "player/Hero.h"
