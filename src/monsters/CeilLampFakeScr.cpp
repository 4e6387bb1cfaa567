#include "monsters/CeilLampFakeScr.h"

namespace karvoth {

// placeholder: monsters
void CeilLampFakeScr::Boom() {}

}  // namespace karvoth
