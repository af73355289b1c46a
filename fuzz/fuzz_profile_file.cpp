// The wallet's profile file as the disk may hold it (edited, truncated, from another version): any text is
// refused with an error or gives a profile that writes out and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "module/wardrobe/UserProfileData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    std::string error;
    const auto profile = UserProfileData::FromFileText(text, error);
    if (!profile) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const auto layout :
         {UserProfileData::FileLayout::SingleLine, UserProfileData::FileLayout::Indented}) {
        const auto again = UserProfileData::FromFileText(profile->ToFileText(layout), error);
        if (!again || !(*again == *profile)) std::abort();
    }
    return 0;
}
