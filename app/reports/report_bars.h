// The report bars of both "Reportes" popups: each report program runs from its bar,
// with the bar's arguments, under the error handler and the report criteria as they
// stand.
#pragma once

#include "core/context.h"
#include "reports/criteria.h"

class MainWindow;

void registerReportBars(MainWindow& main, core::Context& ctx, reports::Criteria& criteria);
