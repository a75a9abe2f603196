// The drawing operations of Quillet0.2b's chart, one per chart element, on a
// ChartFrame's layout (power/document/chart_layout.h). They draw with
// whatever pen, brush, font and alignment the surface holds, and leave them
// as they found them.
#pragma once

#include <string_view>

#include "platform/surface.h"
#include "power/document/chart_layout.h"

void DrawAxes(Surface& surface, const ChartFrame& frame);
void DrawXTicks(Surface& surface, const ChartFrame& frame);
void DrawYTicks(Surface& surface, const ChartFrame& frame);
void DrawHeading(Surface& surface, const ChartFrame& frame);
void DrawAxisTitles(Surface& surface, const ChartFrame& frame, std::string_view xTitle,
                    std::string_view yTitle);
void DrawBars(Surface& surface, const ChartFrame& frame, const BarSeries& series);
void DrawPolyline(Surface& surface, const ChartFrame& frame, const BarSeries& series);
void DrawDiagonal(Surface& surface, const ChartFrame& frame);
void DrawTestCaption(Surface& surface, const ChartFrame& frame, int sampleSize, int df, double chi2,
                     double pValue);
void DrawPLevelCaption(Surface& surface, const ChartFrame& frame, int sampleSize, int pvCycles, double alpha,
                       double rejectRate);
void DrawExponents(Surface& surface, const ChartFrame& frame, int nTh, int nSim);
void DrawLegend(Surface& surface, const ChartFrame& frame, Rgb colour1, Rgb colour2, std::string_view text1,
                std::string_view text2);
