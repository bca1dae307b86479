// The professions the report criteria and the developer scripts treat as physicians'.
#pragma once

#include <string_view>

namespace core {

// The profession codes of physicians (`cod_prof`): "01" to "22", "43", "45", "51".
bool isPhysicianProfession(std::string_view codProf);

}  // namespace core
