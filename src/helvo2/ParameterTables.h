#pragma once

// The bias parameter tables from which every helvo2 parameter map is built.
// A row gives the bias name, its branch id on its generator and, where the
// name's last letter does not tell it, the transistor type. Where a table is
// placed (generator, branch-id mapping) is decided by its owner.

#include <cstdint>
#include <string>
#include <vector>

namespace helvo2 {

struct ParameterInfo {
  std::string name;
  std::uint8_t id = 0;
  // 0: the last letter of the name tells the type.
  char type = 0;
};

inline const std::vector<ParameterInfo> GlobalParameterInfo{
    {"R2R_BUFFER_AMPB", 125, 'p'},
    {"R2R_BUFFER_CCB", 126, 'n'},
};

inline const std::vector<ParameterInfo> CoreSpecificParameterInfo{
    {"SOIF_GAIN_N", 3},    {"SOIF_LEAK_N", 5},    {"SOIF_REFR_N", 7},     {"SOIF_DC_P", 9},
    {"SOIF_SPKTHR_P", 11}, {"SOIF_CC_N", 13},     {"SOAD_PWTAU_N", 15},   {"SOAD_GAIN_P", 17},
    {"SOAD_TAU_P", 19},    {"SOAD_W_N", 21},      {"SOAD_CASC_P", 23},    {"SOCA_W_N", 25},
    {"SOCA_GAIN_P", 27},   {"SOCA_TAU_P", 29},    {"SOHO_VB_P", 31},      {"SOHO_VH_P", 33},
    {"SOHO_VREF_P", 35},   {"SOHO_VREF_L_P", 37}, {"SOHO_VREF_H_P", 39},  {"SOHO_VREF_M_P", 41},
    {"SOHO_VRST_P", 43},   {"DEAM_ETAU_P", 45},   {"DEAM_EGAIN_P", 47},   {"DEAM_ITAU_P", 49},
    {"DEAM_IGAIN_P", 51},  {"DENM_ETAU_P", 53},   {"DENM_EGAIN_P", 55},   {"DENM_ITAU_P", 57},
    {"DENM_IGAIN_P", 59},  {"DEGA_IGAIN_P", 61},  {"DEGA_ITAU_P", 63},    {"DESC_IGAIN_P", 64},
    {"DESC_ITAU_P", 66},   {"DEAM_REV_N", 68},    {"DENM_REV_N", 70},     {"DEGA_REV_P", 72},
    {"DENM_NMREV_N", 74},  {"DEAM_VRES_P", 76},   {"DEAM_HRES_P", 78},    {"DEAM_NRES_P", 80},
    {"SYSA_VRES_N", 82},   {"SYSA_VB_P", 84},     {"SYPD_EXT_N", 86},     {"SYPD_DLY0_P", 88},
    {"SYPD_DLY1_P", 90},   {"SYPD_DLY2_P", 92},   {"SYAM_W0_P", 94},      {"SYAM_W1_P", 96},
    {"SYAM_W2_P", 98},     {"SYAM_W3_P", 100},    {"SYAW_STDSTR_N", 102}, {"SYAM_STDW_N", 104},
};

inline const std::vector<ParameterInfo> PairSpecificParameterInfo{
    {"PG_BUF_N", 0},
    {"LBWR_VB_P", 1},
    {"NCCF_CAL_REFBIAS_V", 106},
    {"NCCF_CAL_OFFBIAS_P", 122},
    {"SYAM_STDWCCB", 123, 'n'},
    {"SYAM_STDWAMPB", 124, 'p'},
};

inline const std::vector<ParameterInfo> SadcGroupParameterInfo{
    {"NCCF_PWLK_P", 109},       {"NCCF_HYS_P", 112},        {"NCCF_BIAS_P", 115},
    {"NCCF_REF_L_V", 118, 'n'}, {"NCCF_REF_H_V", 121, 'n'},
};

inline const std::vector<ParameterInfo> BioampCommonParameterInfo{
    {"PG_BUF_N", 0},       {"BF1VG", 113, 'n'},     {"BF1VF", 114, 'n'},   {"BF1VQ", 115, 'n'},
    {"BAVBSS", 116, 'p'},  {"BFVBIAS", 117, 'p'},   {"BAVBIAS", 118, 'p'}, {"BAVCAS", 119, 'n'},
    {"BAVCASC", 120, 'n'}, {"BADCVBIAS", 121, 'p'}, {"BBVBIAS", 122, 'p'}, {"BADCREFRACTORY", 123, 'p'},
    {"BCCB", 124, 'n'},    {"BAMPB", 125, 'p'},
};

inline const std::vector<ParameterInfo> BioampChannelParameterInfo{
    {"BADCTHD", 1, 'n'},    {"BADCTHU", 2, 'p'},    {"BF2VG", 3, 'n'},    {"BF2VF", 4, 'n'},
    {"BF2VQ", 5, 'n'},      {"BADCTHDC", 6, 'n'},   {"BADCTHUC", 7, 'p'}, {"BF3VG", 8, 'n'},
    {"BADCTHDR", 9, 'n'},   {"BADCTHUR", 10, 'p'},  {"BF3VF", 11, 'n'},   {"BF3VQ", 12, 'n'},
    {"BADCTHDFR", 13, 'n'}, {"BADCTHUFR", 14, 'p'},
};

}  // namespace helvo2
