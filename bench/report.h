#pragma once
// The benchmark's figures as rows: printed as tables by section, or written as one CSV file.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct ReportRow {
  std::string section;  // scene, transition, frame, presenter, export, allocations
  std::string name;
  uint64_t samples = 0;
  int threads = 0;      // 0: not applicable
  double median = NAN;
  double worst = NAN;
  std::string unit;
  double allocs = NAN;  // allocator blocks plus operator new calls
  double heap = NAN;    // other malloc-family calls per frame
  double ratio = NAN;
  std::string status;
};

// Median (upper middle of an even count) and maximum; NaN for no samples.
double medianOf(std::vector<double> samples);
double worstOf(const std::vector<double>& samples);

// A row of millisecond timings: samples, median and worst filled from ms.
ReportRow timingRow(std::string section, std::string name, const std::vector<double>& ms);

// Checked before the run, so that a bad path does not waste it.
bool csvWritable(const char* path);
// False when the file cannot be written.
bool writeCsv(const char* path, const std::vector<ReportRow>& rows);
