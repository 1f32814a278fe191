// The modular skin instance record of a ".bdae" file, read in place: named categories, each with
// the skin controllers (modules) that may fill its slot and the name of the one shown first.
//
// Layout, offsets in bytes: 0 category count C, 4 reference to C + E category records, 8 extra
// slot count E (slot j of the C + E takes its default from category record j). Category (16):
// 0 name, 4 default module name, 8 module count, 12 reference to the modules. Module (8): 0
// unread, 4 reference to a controller instance whose URL ("#" + controller id) is the module's
// name.
#pragma once

#include <cstdint>

#include "ResFile/Ref.h"
#include "talvek/collada/SCollada.h"

namespace talvek {
namespace collada {

struct SModularModule {
    std::uint32_t Unread0;
    res::Ref<SInstanceController> Controller;
};

struct SModularCategory {
    res::String Name;
    res::String DefaultModule;
    res::vector<SModularModule> Modules;
};

struct SInstanceModularSkin {
    // Count C; the array holds C + ExtraSlotCount records.
    res::vector<SModularCategory> Categories;
    std::uint32_t ExtraSlotCount;
};

static_assert(sizeof(SModularModule) == 8 && sizeof(SModularCategory) == 16 &&
                  sizeof(SInstanceModularSkin) == 12,
              "modular skin records keep their file layout");

}  // namespace collada
}  // namespace talvek
