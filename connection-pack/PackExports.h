#pragma once
// What a connection pack answers, on plain C++ types. PackExports.cpp, compiled into each pack,
// puts the pack ABI around these; each pack defines them once (Morandel.cpp, Vellacor.cpp).
#include <cstdint>
#include <string>

class QWidget;

namespace zt::pack {

// The pack's name, for the notes of failures on stderr.
extern const char* const kName;

// The modal connection dialog over parent: the new parameter lines, or "" when cancelled.
std::string ShowConnection(QWidget* parent, const std::string& caption, const std::string& nextCaption,
                           const std::string& existing);
std::string DatasourceMap();
bool ConnectionAvailable(const std::string& parameters);
int32_t RefreshIntervalLimitSeconds();
// The index-th "can't retrieve" warning line; "" past the last (and for negative indexes).
std::string CantRetrieveMetricWarning(int32_t index);

} // namespace zt::pack
