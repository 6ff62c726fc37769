/*
 * Reads a monotonic clock in seconds and reduces a list of samples to one figure.
 */
#include "bench/stats.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#endif

#ifdef _WIN32
double now()
{
    static LARGE_INTEGER frequency;
    // The tick rate is fixed at boot, so one query serves later calls.
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return (double)count.QuadPart / (double)frequency.QuadPart;
}
#else
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
#endif

double minimum(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

double median(std::vector<double> values)
{
    // Sorts the by-value copy, so the caller's order survives.
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    // Four values average indexes 1 and 2; three take index 1.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
