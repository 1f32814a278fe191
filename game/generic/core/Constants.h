// The game's constants manager: two process-wide tables, named tables of named ints
// (g_constantmap) and rows of ints (g_constants). Both are made empty by LoadConstants and freed by
// FreeConstants; nothing fills them yet. A lookup outside the tables logs one line and answers 0.
// Renderer thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

using ConstantTable = std::map<std::string, int>;
using ConstantMap = std::map<std::string, ConstantTable>;
using ConstantRows = std::vector<std::vector<int>>;

// Null until LoadConstants and after FreeConstants.
extern ConstantMap* g_constantmap;
extern ConstantRows* g_constants;

// Makes each table that does not exist yet, empty.
void LoadConstants();
// Empties and deletes both tables.
void FreeConstants();
int GetConstant(int row, int column);
int GetConstant(const char* table, const char* key);
