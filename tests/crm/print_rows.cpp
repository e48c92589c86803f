// vt_crm_rows: prints the name of every CRM sub-command of the program's
// table, one per line, in byte order, and nothing else. The front-end's
// tests compare its client with this list.
#include <cstdio>

#include "crm/areas.h"

int main() {
    for (const auto& row : vt::crm::program_table().rows()) {
        std::fwrite(row.name.data(), 1, row.name.size(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
