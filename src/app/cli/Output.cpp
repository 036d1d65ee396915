// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Output.h"

#include <QJsonDocument>
#include <algorithm>

#include "app/cli/TerminalText.h"
#include "base/CsvText.h"

namespace parvolink::cli {
namespace {

// A CSV row from card texts: UTF-8, formulas defused, as many columns as the heading.
std::string CsvRow(std::vector<std::string> fields, std::size_t columns) {
    // Card texts are taken as Latin-1, made into UTF-8, and then defused so a spreadsheet does not
    // run them as formulas.
    for (std::string& field : fields) {
        field = SpreadsheetSafe(Utf8FromLatin1(field));
    }
    // Pads a short row with empty fields up to the heading's column count, for example 2 fields
    // under 4 columns gain 2 empty ones; a longer row is kept whole.
    fields.resize(std::max(fields.size(), columns));
    return CsvLine(fields);
}

}  // namespace

// Only JSON, CSV and table output write an opening here; Conf and Prometheus begin with nothing.
Output::Output(std::ostream& out, Format format, std::vector<std::string> heading,
               const std::string& tableHeading, snmp::Labels metricLabels)
    : out_(out), format_(format), columns_(heading.size()), metricLabels_(std::move(metricLabels)) {
    if (format_ == Format::Json) {
        out_ << "[" << std::flush;
    } else if (format_ == Format::Csv) {
        Line(CsvLine(heading));
    } else if (format_ == Format::Table) {
        Line(tableHeading);
    }
}

void Output::Write(const Record& record) {
    switch (format_) {
        case Format::Json:
            // The first object follows "[" on a new line and each later one after a comma, so
            // Finish's "\n]\n" closes a valid array, or "[\n]\n" when no record came.
            out_ << (first_ ? "\n" : ",\n")
                 << QJsonDocument(record.json).toJson(QJsonDocument::Compact).data() << std::flush;
            first_ = false;
            break;
        case Format::Csv:
            for (const std::vector<std::string>& row : record.csv) {
                Line(CsvRow(row, columns_));
            }
            break;
        case Format::Table:
            Line(record.table);
            break;
        case Format::Conf:
            Line(record.conf);
            break;
        // Prometheus text is written all at once by Finish; records without metrics add nothing.
        case Format::Prometheus:
            if (record.metrics) {
                statuses_.push_back(*record.metrics);
            }
            break;
    }
}

void Output::Raw(const std::string& text) {
    Line(text);
}

void Output::Line(const std::string& text) {
    // Flushed on each line so a reader on a pipe sees each record as soon as it is written.
    out_ << text << std::flush;
}

// Must run once after the last Write: without it, JSON output lacks its closing bracket and
// Prometheus output is never written.
void Output::Finish() {
    if (format_ == Format::Json) {
        out_ << "\n]\n" << std::flush;
    } else if (format_ == Format::Prometheus) {
        out_ << snmp::PrometheusText(statuses_, metricLabels_) << std::flush;
    }
}

}  // namespace parvolink::cli
