// libFuzzer target: any limit text ends in a cap rule or a LimitTextError.
#include "checks/limit_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tally::checks;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const CapRule rule = read_limit_text(text);
        (void)cap_is_integer(rule);
        for (double quantity : {0.0, 1.0, 2.5, 3.0})
            (void)cap_for_bucket(rule, quantity, StayValues{int64_t{3}, 47.5});
        (void)cap_for_bucket(rule, 1.0, StayValues{});
    } catch (const LimitTextError&) {
    }
    return 0;
}
