// Elapsed wall-clock milliseconds since the process started, in whole ticks.
#pragma once

long ClockMs();
