/*
 * Looks up a tape framing by exact, case-sensitive name, nullopt if unknown; the braced values
 * follow the declaration order of the fields.
 */
#include "tzx/KcsFraming.h"

std::optional<KcsFraming> KcsFraming::named(std::string_view name) {
    if (name == "msx")
        return msx();
    if (name == "svi")
        return KcsFraming{2, 2, 0, 0, 0, 1, 1};
    if (name == "dragon")
        return KcsFraming{2, 2, 0, 0, 0, 0, 0};
    if (name == "atom")
        return KcsFraming{2, 4, 0, 1, 1, 1, 0};
    if (name == "sord")
        return KcsFraming{2, 2, 0, 1, 1, 1, 0};
    return std::nullopt;
}
