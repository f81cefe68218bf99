#pragma once

#include <array>
#include <cstddef>

// The fee rules' view of the settings, read in one go.
struct FeeSettings
{
    bool sfms = true; // N: true "正常收费", false "开学收费"
    bool kqfs = true; // K: true figures count days present, false days absent
    std::array<int, 12> qqtsDays{21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21}; // full-attendance days, months 1..12
    int byfType = 1;
    int byfValues1 = 0;
    int byfValues2 = 0;
    int byfValues3 = 0;
    int byfJe1 = 0;
    int byfBl = 0; // percentage of rule 2; 0 means 100 %

    int qqts(int month) const { return qqtsDays.at(std::size_t(month - 1)); }
};
