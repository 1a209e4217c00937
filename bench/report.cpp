/*
 * Turns benchmark samples into ReportRow values and writes them as CSV. timingRow fills samples,
 * median and worst from millisecond lists through medianOf and worstOf. writeCsv emits a header
 * and then one line per row in fixed column order. NaN numbers and a zero thread count are left as
 * empty fields. csvWritable lets a caller check the destination before a run.
 */
#include "bench/report.h"

#include <algorithm>
#include <utility>
#include <cstdio>

#include <unistd.h>

namespace {

// Names are plain text, but a comma or quote must not split a field.
void putField(std::FILE* f, const std::string& s) {
  // Fields free of comma, quote and newline go out bare; others are quoted with inner quotes
  // doubled, so a"b,c becomes "a""b,c".
  if (s.find_first_of(",\"\n") == std::string::npos) {
    std::fputs(s.c_str(), f);
    return;
  }
  std::fputc('"', f);
  for (char c : s) {
    if (c == '"') std::fputc('"', f);
    std::fputc(c, f);
  }
  std::fputc('"', f);
}

void putNumber(std::FILE* f, double v) {
  // NaN prints nothing, so the column is empty.
  if (!std::isnan(v)) std::fprintf(f, "%.4f", v);
}

}  // namespace

double medianOf(std::vector<double> samples) {
  if (samples.empty()) return NAN;
  // With four samples mid is index 2, the upper middle; the vector is taken by value, so
  // nth_element may reorder it freely.
  auto mid = samples.begin() + samples.size() / 2;
  std::nth_element(samples.begin(), mid, samples.end());
  return *mid;
}

double worstOf(const std::vector<double>& samples) {
  if (samples.empty()) return NAN;
  return *std::max_element(samples.begin(), samples.end());
}

bool csvWritable(const char* path) {
  // An existing file needs write permission; a new one needs write and search on its directory:
  // "out.csv" checks ".", "/x.csv" checks "/", and "a/b.csv" checks "a".
  if (access(path, F_OK) == 0) return access(path, W_OK) == 0;
  std::string dir = path;
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  return access(dir.c_str(), W_OK | X_OK) == 0;
}

bool writeCsv(const char* path, const std::vector<ReportRow>& rows) {
  // Written beside the target and renamed over it, so a failed write leaves no half a file.
  std::string temp = std::string(path) + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) return false;
  std::fputs("section,name,samples,threads,median,worst,unit,allocs,heap,ratio,status\n", f);
  for (const ReportRow& r : rows) {
    putField(f, r.section);
    std::fputc(',', f);
    putField(f, r.name);
    std::fprintf(f, ",%llu,", static_cast<unsigned long long>(r.samples));
    if (r.threads > 0) std::fprintf(f, "%d", r.threads);
    std::fputc(',', f);
    putNumber(f, r.median);
    std::fputc(',', f);
    putNumber(f, r.worst);
    std::fputc(',', f);
    putField(f, r.unit);
    std::fputc(',', f);
    putNumber(f, r.allocs);
    std::fputc(',', f);
    putNumber(f, r.heap);
    std::fputc(',', f);
    putNumber(f, r.ratio);
    std::fputc(',', f);
    putField(f, r.status);
    std::fputc('\n', f);
  }
  bool ok = std::ferror(f) == 0;
  // fclose runs even after a stream error, so the handle is always closed; rename happens only
  // when both checks pass.
  ok = std::fclose(f) == 0 && ok;
  if (ok && std::rename(temp.c_str(), path) == 0) return true;
  // On any failure the temporary is removed and the target keeps its old contents.
  std::remove(temp.c_str());
  return false;
}

ReportRow timingRow(std::string section, std::string name, const std::vector<double>& ms) {
  ReportRow row;
  row.section = std::move(section);
  row.name = std::move(name);
  row.unit = "ms";
  row.samples = ms.size();
  row.median = medianOf(ms);
  row.worst = worstOf(ms);
  return row;
}
