/*
 * Returns the help page for a display mode as one block of plain text, picked by a single switch.
 * Every case returns directly, so no state is kept and no case falls into the next. The figures in
 * the prose, such as the 21 points or the 5% level, are typed into the literals and not read from
 * the code that computes the charts, so a change there has to be repeated here by hand.
 */
#include "geometric/ui/how_to_read.h"

// Adjacent literals are joined with nothing between them, so each piece ends with its own space;
// dropping one runs two words together. The first paragraph of a page is its title.
std::string DunmereHowToRead(int mode) {
  switch (mode) {
    // The formula counts the failures before the first success, so k starts at 0: with p = 0.5 a
    // sample of 100 expects 50 zeros and 25 ones.
    case 1:
      return "Generate sample\n\n"
             "What is drawn: for each value k, how many values of the sample equal k (observed) beside how "
             "many "
             "the geometric distribution P(k) = p(1 - p)^k predicts, the sample size times P(k) (expected). "
             "Where the bars are narrower than a pixel, the expected counts are a line over them.\n\n"
             "How it is computed: the sample is drawn by the chosen method: counting Bernoulli trials until "
             "the "
             "first success, flooring an exponential variate, or searching the inverse distribution "
             "function. "
             "Cells whose expected count is below 5 are grouped, then the chi-square test compares the "
             "sample "
             "with the p it was drawn with.\n\n"
             "How to read it: the observed bars scatter around the expected ones by chance. The caption "
             "gives "
             "chi-square, its degrees of freedom and the p-value; a p-value below 0.05 rejects at the 5% "
             "level, "
             "which a correct sampler does in about 5% of samples. This display has no band.";
    // The 21 points lie 0.05 apart. A single p-value of 0.12 raises the share at 0.15 and at every
    // later point, so neighbouring points leave the band together; hence the advice not to count
    // them.
    case 2:
      return "P-levels\n\n"
             "What is drawn: the distribution function of the p-values of the repeated tests, at 21 points "
             "from "
             "0 to 1: the height at x is the share of p-values at most x. The diagonal is what a true "
             "hypothesis "
             "gives.\n\n"
             "How it is computed: each repetition draws a sample with the parameter p and tests it, as "
             "Generate "
             "sample does, against the hypothesised parameter.\n\n"
             "How to read it: when p equals the hypothesis the curve follows the diagonal; when they differ "
             "it "
             "rises above the diagonal at small x, as the test finds the difference. View > Show 95% Band "
             "draws "
             "a simultaneous band: under a true hypothesis the whole curve stays inside it in 95% of runs, "
             "its "
             "half-width the 0.95 quantile of the Kolmogorov statistic for the number of tests. The points "
             "are "
             "cumulative, so do not count the points outside: look whether the curve leaves the band, and at "
             "D "
             "and its p-value.";
    // Unlike the P-levels band, these intervals hold one rate at a time, so a correct run may
    // still have some that miss their true rate.
    case 3:
      return "Power\n\n"
             "What is drawn: for the hypotheses 0.05 to 0.95, the share of the tests that reject the "
             "hypothesis "
             "at the significance level, the samples all drawn with the true p.\n\n"
             "How it is computed: at each hypothesis the set number of samples is drawn and each is tested, "
             "as "
             "Generate sample does, against that hypothesis.\n\n"
             "How to read it: near the true p the curve comes down to about the level; the further a "
             "hypothesis "
             "lies from p, the closer the rate comes to 1, and the larger the samples, the steeper the "
             "sides. "
             "With View > Show 95% Band each rate gets its own 95% Clopper-Pearson interval (one point at a "
             "time, not the curve as a whole), with a line at the level and a mark at the true p.";
    // By the costs quoted, p = 0.1 takes about 10 uniform numbers by trials and 9 search steps by
    // inversion, against 2 and 1 at p = 0.5.
    case 4:
      return "Time\n\n"
             "What is drawn: the time each of the three methods takes for one sample of the set size, at 21 "
             "values of p from a to b.\n\n"
             "How it is computed: each method draws one value at a time on one thread, timed by the clock, "
             "as "
             "the methods are defined.\n\n"
             "How to read it: Bernoulli trials take 1 / p uniform numbers a value, so their time grows as p "
             "falls; the exponential method takes one uniform number and a logarithm whatever p; the inverse "
             "function searches about (1 - p) / p steps a value. The times depend on the machine and its "
             "load. "
             "This display has no band.";
    // Mode 0 and any number without a case of its own end here, so a newly added display would be
    // told that nothing is on show until it gets a case.
    default:
      return "Nothing is on display yet\n\n"
             "Generate sample (Ctrl+1) draws a sample of the geometric distribution P(k) = p(1 - p)^k and "
             "tests "
             "it with the chi-square test. P-levels (Ctrl+2) shows how the p-values of many such tests are "
             "spread. Power (Ctrl+3) shows how often the test rejects hypotheses other than the true p. Time "
             "(Ctrl+4) compares the cost of the three methods.\n\n"
             "Press F1 again once a chart is on display: this page then explains that chart.";
  }
}
