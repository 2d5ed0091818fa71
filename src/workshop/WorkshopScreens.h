#pragma once
// Makes the workshop screens reachable by class name ("ConfigSourceModelListCon").

namespace workshop {
void registerScreens();
}
