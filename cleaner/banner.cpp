#include "cleaner/banner.h"

#include "formats/cp437.h"

namespace kivot::cleaner {

namespace {

using namespace kivot::literals;

// K, I, V, O and T, two blanks apart, drawn with CP437 0xF9.
constexpr std::array<BannerLine, 5> kBanner = {{
    {"∙   ∙  ∙∙∙  ∙     ∙   ∙∙∙   ∙∙∙∙∙∙∙  "_cp437, 15, "RemoteAccess"},
    {"∙  ∙    ∙    ∙   ∙   ∙   ∙     ∙     "_cp437, 11, "Zantovik v1.00"},
    {"∙∙∙     ∙    ∙   ∙   ∙   ∙     ∙     "_cp437, 3, "Linux edition by the Kivot developers"},
    {"∙  ∙    ∙     ∙ ∙    ∙   ∙     ∙     "_cp437, 9, "Support:"},
    {"∙   ∙  ∙∙∙     ∙      ∙∙∙      ∙     "_cp437, 1, "the Kivot project's issue tracker"},
}};

}  // namespace

const std::array<BannerLine, 5>& bannerLines() { return kBanner; }

}  // namespace kivot::cleaner
