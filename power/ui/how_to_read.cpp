/*
 * Returns the help text for a display, picked by its mode number. Each page is one string made of
 * adjacent literals, which join with nothing between them, so a piece that ends inside a sentence
 * has to carry its own trailing space. The texts name menu items and dialog labels, such as "Num
 * of cicles for p-v counting", so renaming one of those means changing the page as well.
 */
#include "power/ui/how_to_read.h"

std::string QuilletHowToRead(int mode) {
  switch (mode) {
    // The two ways of drawing are equivalent: the maximum of n uniform numbers is at most x with
    // probability x^n, and u^(1/n) is at most x when u is at most x^n. For n = 3 and x = 0.5 both
    // give 0.125.
    case 0:
      return "Sample test\n\n"
             "What is drawn: for each cell of [0, 1], the share of the sample that fell into it (the "
             "sample's "
             "bars) beside the probability of the cell under the hypothesis F(x) = x^N_th (the theory's "
             "bars).\n\n"
             "How it is computed: the sample of the set size is drawn from the power distribution with "
             "exponent "
             "N_emp, as the maximum of N_emp uniform numbers (Per max) or as u^(1/N_emp) (Per F^(-1)). The "
             "cells "
             "have equal width (X-hist) or equal probability (Quantile-hist). Cells whose expected count is "
             "too "
             "small are merged, then chi-square, its degrees of freedom and its p-value are computed.\n\n"
             "How to read it: when N_emp equals N_th the two kinds of bars differ only by chance, and the "
             "p-value falls below the significance level in about that share of samples. A small p-value "
             "says "
             "that the sample does not fit the hypothesis. This display has no band.";
    // The half-width shrinks with the square root of the number of tests: for large n it is near
    // 1.36 / sqrt(n), so about 0.136 for 100 tests and 0.068 for 400.
    case 1:
      return "P-Levels\n\n"
             "What is drawn: the p-values of many sample tests (Num of cicles for p-v counting) as a curve "
             "of "
             "cumulative shares: the bar at x is the share of p-values at most x. The diagonal is what a "
             "true "
             "hypothesis gives.\n\n"
             "How it is computed: every test is a sample test as Model > Sample test makes it, each with a "
             "fresh sample. The share of p-values below the significance level is the rejection rate in the "
             "caption.\n\n"
             "How to read it: under a true hypothesis the p-values are uniform and the curve follows the "
             "diagonal; a curve above it at small x means too many small p-values, so the test rejects more "
             "often than its level. View > Show 95% Band draws a simultaneous band: under a true hypothesis "
             "the whole curve stays inside it in 95% of runs. Its half-width is the 0.95 quantile of the "
             "Kolmogorov statistic for the number of tests. The points are cumulative, so do not count the "
             "points outside: look whether the curve leaves the band, and at D and its p-value.";
    case 2:
      return "Speedtest\n\n"
             "What is drawn: the seconds each method takes to draw the set number of variates, for ten "
             "exponents n, the maximum method beside the inverse method.\n\n"
             "How it is computed: one variate at a time on one thread, timed by the clock, as the two "
             "methods "
             "are defined.\n\n"
             "How to read it: the maximum method takes n uniform numbers a variate, so its time grows with "
             "n; "
             "the inverse method takes one uniform number and one power whatever n. The times depend on the "
             "machine and its load. This display has no band.";
    // Covers -1, the empty window, and any other number without a page, so the function returns a
    // text for every mode.
    default:
      return "Nothing is on display yet\n\n"
             "Model > Sample test draws a sample from the power distribution F(x) = x^n and tests it with "
             "the "
             "chi-square test. Model > PLevels repeats that test many times and shows how its p-values are "
             "spread. Model > Speedtest times the two ways of drawing a variate. Model > Settings... sets "
             "all "
             "eleven values and runs the display again.\n\n"
             "Press F1 again once a chart is on display: this page then explains that chart.";
  }
}
