// The game library's global operator new and delete: they forward to the game's hooks, and no
// host process sees them (not one is exported).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testsupport/Tools.h"

namespace {

using testsupport::commandOutput;
using testsupport::shellQuote;

// The library is examined as a file with the target's own nm and objdump and is never loaded here.
// The tool paths are quoted once, as they only ever appear inside shell commands.
const std::string kLibrary = MIRETHALON_LIBRARY;
const std::string kNm = shellQuote(TARGET_NM);
const std::string kObjdump = shellQuote(TARGET_OBJDUMP);
// The mangling of std::size_t.
const std::string kSize = sizeof(std::size_t) == 8 ? "m" : "j";

struct SOperator {
    std::string symbol;
    std::string hook;  // the hook its body calls
};

// Plain, array, nothrow and sized forms, each with the hook it must reach. The size parameter is
// part of the symbol, so operator new is _Znwm where size_t mangles as m and _Znwj where it
// mangles as j.
std::vector<SOperator> operators()
{
    const std::string alloc = "_Z11TalvekAlloc" + kSize + "N6talvek6memory13E_MEMORY_HINTE";
    const std::string release = "_Z10TalvekFreePv";
    return {{"_Znw" + kSize, alloc},
            {"_Zna" + kSize, alloc},
            {"_Znw" + kSize + "RKSt9nothrow_t", alloc},
            {"_Zna" + kSize + "RKSt9nothrow_t", alloc},
            {"_ZdlPv", release},
            {"_ZdaPv", release},
            {"_ZdlPv" + kSize, release},
            {"_ZdaPv" + kSize, release},
            {"_ZdlPvRKSt9nothrow_t", release},
            {"_ZdaPvRKSt9nothrow_t", release}};
}

TEST(GameLibraryOperatorNew, NoOperatorNewOrDeleteIsExported)
{
    // -D lists the dynamic symbol table, which is what other modules can bind to. The third column
    // is the symbol name.
    const std::string exported =
        commandOutput(kNm + " -D --defined-only " + shellQuote(kLibrary) + " | awk '{print $3}'");
    std::istringstream lines(exported);
    for (std::string symbol; std::getline(lines, symbol);) {
        // rfind with position 0 can match only at the start, so this is a prefix test that covers
        // every overload of the operator.
        EXPECT_NE(symbol.rfind("_Znw", 0), 0u) << symbol;
        EXPECT_NE(symbol.rfind("_Zna", 0), 0u) << symbol;
        EXPECT_NE(symbol.rfind("_Zdl", 0), 0u) << symbol;
        EXPECT_NE(symbol.rfind("_Zda", 0), 0u) << symbol;
    }
}

TEST(GameLibraryOperatorNew, EveryFormIsDefinedInsideAndEndsInTheGameHooks)
{
    // Without -D, nm reads the full symbol table. Local symbols appear only there, so the library
    // must not be stripped.
    const std::string local = commandOutput(kNm + " --defined-only " + shellQuote(kLibrary));
    for (const SOperator& op : operators()) {
        SCOPED_TRACE(op.symbol);
        // A lower-case t marks a local code symbol. The newline ends the name; without it _ZdlPv
        // would also be found in the line of its sized form.
        EXPECT_NE(local.find(" t " + op.symbol + "\n"), std::string::npos);
        const std::string body =
            commandOutput(kObjdump + " -d --no-show-raw-insn --disassemble=" + op.symbol + " " +
                          shellQuote(kLibrary));
        // objdump prints the target of a call or jump in angle brackets, so a tail jump to the
        // hook counts as well.
        EXPECT_NE(body.find("<" + op.hook + ">"), std::string::npos) << body;
    }
}

}  // namespace
