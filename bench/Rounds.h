// A figure measured in rounds, as the summary prints it: the best round,
// the median and the spread ((highest - lowest) / median) over the rounds.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

struct Rounds {
    std::vector<double> values;

    void Add(double v) { values.push_back(v); }
    double Lowest() const { return *std::min_element(values.begin(), values.end()); }
    double Highest() const { return *std::max_element(values.begin(), values.end()); }
    double Median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double Spread() const {
        const double m = Median();
        return m > 0 ? 100 * (Highest() - Lowest()) / m : 0;
    }
    // One "name best median spread%" line; best is the lowest unless the
    // figure is one where more is better.
    void Print(const char* name, const char* label, const char* format = "%.3f",
               bool higherIsBetter = false) const {
        if (values.empty()) {
            return;
        }
        std::printf("%s%s ", name, label);
        std::printf(format, higherIsBetter ? Highest() : Lowest());
        std::printf(" ");
        std::printf(format, Median());
        std::printf(" %.0f%%\n", Spread());
    }
};

// Round by round a / b, for a ratio's median and spread; its best is the
// best a over the best b, as the other figures are judged.
inline void PrintRatio(const char* name, const char* label, const Rounds& a, const Rounds& b) {
    Rounds r;
    for (std::size_t i = 0; i < a.values.size() && i < b.values.size(); ++i) {
        r.Add(a.values[i] / b.values[i]);
    }
    if (r.values.empty()) {
        return;
    }
    std::printf("%s%s %.2f %.2f %.0f%%\n", name, label, a.Lowest() / b.Lowest(), r.Median(),
                r.Spread());
}
