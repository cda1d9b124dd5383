/*
 * Maps a POSIX locale name to a Windows-style numeric identifier by a linear search of one fixed
 * table. It tries looser keys in turn: first the name with its modifier, then language and
 * territory, then the language alone. Table order matters, because the language-only search
 * returns the first row whose language part matches.
 */
#include "datasources/wmi/provider/linux/LocaleIds.h"

#include <string_view>

namespace zt::linuxwmi {

namespace {

// One table row. Locale is compared byte for byte with the key that LcidOfLocale builds, so case
// and spelling must match exactly.
struct TLocaleId {
    std::string_view Locale; // language_TERRITORY, or language_TERRITORY@modifier
    int Lcid;
};

// The first entry of a language is its default.
constexpr TLocaleId kLocaleIds[] = {
    {"ar_SA", 0x0401}, {"ar_IQ", 0x0801}, {"ar_EG", 0x0c01}, {"ar_LY", 0x1001}, {"ar_DZ", 0x1401},
    {"ar_MA", 0x1801}, {"ar_TN", 0x1c01}, {"ar_OM", 0x2001}, {"ar_YE", 0x2401}, {"ar_SY", 0x2801},
    {"ar_JO", 0x2c01}, {"ar_LB", 0x3001}, {"ar_KW", 0x3401}, {"ar_AE", 0x3801}, {"ar_BH", 0x3c01},
    {"ar_QA", 0x4001}, {"bg_BG", 0x0402}, {"ca_ES", 0x0403}, {"zh_TW", 0x0404}, {"zh_CN", 0x0804},
    {"zh_HK", 0x0c04}, {"zh_SG", 0x1004}, {"cs_CZ", 0x0405}, {"da_DK", 0x0406}, {"de_DE", 0x0407},
    {"de_CH", 0x0807}, {"de_AT", 0x0c07}, {"de_LU", 0x1007}, {"de_LI", 0x1407}, {"el_GR", 0x0408},
    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0c09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409},
    {"en_IE", 0x1809}, {"en_ZA", 0x1c09}, {"en_JM", 0x2009}, {"en_BZ", 0x2809}, {"en_TT", 0x2c09},
    {"es_ES", 0x0c0a}, {"es_MX", 0x080a}, {"es_GT", 0x100a}, {"es_CR", 0x140a}, {"es_PA", 0x180a},
    {"es_DO", 0x1c0a}, {"es_VE", 0x200a}, {"es_CO", 0x240a}, {"es_PE", 0x280a}, {"es_AR", 0x2c0a},
    {"es_EC", 0x300a}, {"es_CL", 0x340a}, {"es_UY", 0x380a}, {"es_PY", 0x3c0a}, {"es_BO", 0x400a},
    {"es_SV", 0x440a}, {"es_HN", 0x480a}, {"es_NI", 0x4c0a}, {"es_PR", 0x500a}, {"fi_FI", 0x040b},
    {"fr_FR", 0x040c}, {"fr_BE", 0x080c}, {"fr_CA", 0x0c0c}, {"fr_CH", 0x100c}, {"fr_LU", 0x140c},
    {"he_IL", 0x040d}, {"hu_HU", 0x040e}, {"is_IS", 0x040f}, {"it_IT", 0x0410}, {"it_CH", 0x0810},
    {"ja_JP", 0x0411}, {"ko_KR", 0x0412}, {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"nb_NO", 0x0414},
    {"nn_NO", 0x0814}, {"pl_PL", 0x0415}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"rm_CH", 0x0417},
    {"ro_RO", 0x0418}, {"ro_MD", 0x0818}, {"ru_RU", 0x0419}, {"ru_MD", 0x0819}, {"hr_HR", 0x041a},
    {"sr_RS@latin", 0x081a}, {"sr_RS", 0x0c1a}, {"sk_SK", 0x041b}, {"sq_AL", 0x041c},
    {"sv_SE", 0x041d}, {"sv_FI", 0x081d}, {"th_TH", 0x041e}, {"tr_TR", 0x041f}, {"ur_PK", 0x0420},
    {"id_ID", 0x0421}, {"uk_UA", 0x0422}, {"be_BY", 0x0423}, {"sl_SI", 0x0424}, {"et_EE", 0x0425},
    {"lv_LV", 0x0426}, {"lt_LT", 0x0427}, {"fa_IR", 0x0429}, {"vi_VN", 0x042a}, {"eu_ES", 0x042d},
    {"hsb_DE", 0x042e}, {"mk_MK", 0x042f}, {"st_ZA", 0x0430}, {"ts_ZA", 0x0431}, {"tn_ZA", 0x0432},
    {"xh_ZA", 0x0434}, {"zu_ZA", 0x0435}, {"af_ZA", 0x0436}, {"fo_FO", 0x0438}, {"hi_IN", 0x0439},
    {"mt_MT", 0x043a}, {"gd_GB", 0x043c}, {"yi_US", 0x043d}, {"ms_MY", 0x043e},
};

} // namespace

// Example: "de_XX.UTF-8" matches no full key and no language_TERRITORY key, so the language "de"
// picks the first de row, de_DE, giving 0x0407.
std::optional<int> LcidOfLocale(const std::string& locale) {
    // language[_TERRITORY][.codeset][@modifier]
    std::string_view text = locale;
    std::string_view modifier;
    // Splitting at '@' before '.' keeps the modifier even when a codeset comes before it:
    // "sr_RS.UTF-8@latin" gives modifier "@latin" and text "sr_RS".
    if (size_t at = text.find('@'); at != std::string_view::npos) {
        modifier = text.substr(at);
        text = text.substr(0, at);
    }
    // With no '.', find returns npos and substr(0, npos) keeps the whole text.
    text = text.substr(0, text.find('.'));
    std::string_view language = text.substr(0, text.find('_'));
    // Input "" or "_US" leaves the language empty, so it gets no identifier, like "C" and "POSIX".
    if (language.empty() || language == "C" || language == "POSIX")
        return std::nullopt;
    // Without a modifier, full equals text, and the second loop finds nothing the first did not.
    std::string full = std::string(text) + std::string(modifier);
    for (const auto& entry : kLocaleIds)
        if (entry.Locale == full)
            return entry.Lcid;
    for (const auto& entry : kLocaleIds)
        if (entry.Locale == text)
            return entry.Lcid;
    // The whole part before '_' is compared, so "hs" never matches "hsb_DE". For "sr" this search
    // returns the first sr row, "sr_RS@latin", giving 0x081a.
    for (const auto& entry : kLocaleIds)
        if (entry.Locale.substr(0, entry.Locale.find('_')) == language)
            return entry.Lcid;
    return std::nullopt;
}

} // namespace zt::linuxwmi
