/*
 * Holds the two constant tables and looks values up by row and column or by table and key. A
 * result of 0 can be a stored value as well as a failed lookup; only the log line tells them
 * apart.
 */
#include "generic/core/Constants.h"

#include "generic/core/SysLog.h"

ConstantMap* g_constantmap = nullptr;
ConstantRows* g_constants = nullptr;

void LoadConstants()
{
    if (!g_constantmap)
        g_constantmap = new ConstantMap;
    if (!g_constants)
        g_constants = new ConstantRows;
}

void FreeConstants()
{
    // The pointers return to null, so a second call is harmless and LoadConstants can start again.
    delete g_constantmap;
    g_constantmap = nullptr;
    delete g_constants;
    g_constants = nullptr;
}

int GetConstant(int row, int column)
{
    // Negative indexes are ruled out before the casts, which would turn -1 into a huge number.
    if (!g_constants || row < 0 || static_cast<size_t>(row) >= g_constants->size() || column < 0 ||
        static_cast<size_t>(column) >= (*g_constants)[row].size()) {
        sys::println("GetConstant: no constant at row %d, column %d", row, column);
        return 0;
    }
    return (*g_constants)[row][column];
}

int GetConstant(const char* table, const char* key)
{
    if (g_constantmap && table && key) {
        const auto found = g_constantmap->find(table);
        if (found != g_constantmap->end()) {
            const auto value = found->second.find(key);
            if (value != found->second.end())
                return value->second;
        }
    }
    sys::println("GetConstant: no constant %s in table %s", key ? key : "(null)",
                 table ? table : "(null)");
    return 0;
}
