#include "engine/functions.h"

#include "engine/engine_error.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tally::engine {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// [+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)? over the whole text.
bool matches_number_grammar(std::string_view s, bool& negative_exponent)
{
    size_t i = 0, n = s.size();
    negative_exponent = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t int_digits = 0, frac_digits = 0;
    while (i < n && is_digit(s[i]))
        ++i, ++int_digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && is_digit(s[i]))
            ++i, ++frac_digits;
    }
    if (int_digits == 0 && frac_digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) negative_exponent = s[i++] == '-';
        size_t exp_digits = 0;
        while (i < n && is_digit(s[i]))
            ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == n;
}

double round2_slow(double x)
{
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
    double out = x;
    std::from_chars(buf, r.ptr, out);
    return out;
}

float round2_slow(float x)
{
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, double(x), std::chars_format::fixed, 2);
    float out = x;
    std::from_chars(buf, r.ptr, out);
    return out;
}

// The hundredths count nearest to x*100 when it can be told from the rounded
// product alone; false when x*100 lies too close to a tie (or is too large).
bool nearest_hundredths(double x, double& k)
{
    const double y = x * 100.0;
    if (!(std::fabs(y) < 4503599627370496.0)) return false; // 2^52
    const double fl = std::floor(y);
    const double frac = y - fl;
    // x*100 is off the exact product by at most half an ulp of y.
    const double slack = std::fabs(y) * 4.5e-16 + 1e-300;
    if (std::fabs(frac - 0.5) <= slack) return false;
    k = frac < 0.5 ? fl : fl + 1.0;
    return true;
}

} // namespace

std::optional<float> parse_strict_float(std::string_view text)
{
    bool neg_exp = false;
    if (!matches_number_grammar(text, neg_exp)) return std::nullopt;
    std::string_view body = text;
    if (!body.empty() && body[0] == '+') body.remove_prefix(1);
    float f = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), f);
    if (r.ec == std::errc() && r.ptr == body.data() + body.size()) return f;
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a float: the correctly rounded result is a signed zero.
        // Too large: no finite float holds it, which is not a number here.
        double d = 0;
        auto rd = std::from_chars(body.data(), body.data() + body.size(), d);
        if (rd.ec == std::errc() && std::fabs(d) < 1.0) return body[0] == '-' ? -0.0f : 0.0f;
        if (rd.ec == std::errc::result_out_of_range && neg_exp) return body[0] == '-' ? -0.0f : 0.0f;
    }
    return std::nullopt;
}

std::optional<int64_t> parse_strict_datetime(std::string_view s)
{
    size_t i = 0;
    // `min` to `max` digits, then `sep` (or the end when sep is 0); -1 when the text differs.
    auto field = [&](size_t min, size_t max, char sep) -> int {
        size_t digits = 0;
        int value = 0;
        while (i < s.size() && digits < max && is_digit(s[i]))
            value = value * 10 + (s[i++] - '0'), ++digits;
        if (digits < min) return -1;
        if (sep == 0) return i == s.size() ? value : -1;
        return i < s.size() && s[i++] == sep ? value : -1;
    };
    const int year = field(4, 4, '-'), month = field(1, 2, '-'), day = field(1, 2, ' '),
              hour = field(1, 2, ':'), minute = field(1, 2, ':'), second = field(1, 2, 0);
    if (year < 1900 || year > 2099 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (day > kMonthDays[month - 1] + (month == 2 && leap)) return std::nullopt;
    // Days since 1970-01-01 of the proleptic Gregorian calendar, counted
    // from 1 March so that a leap day ends its year.
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400; // y >= 1899: no negative division
    const int year_of_era = y - era * 400;
    const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    const int64_t days = int64_t(era) * 146097 + day_of_era - 719468;
    return (((days * 24 + hour) * 60 + minute) * 60 + second) * 1000000;
}

double round2_half_even(double x)
{
    if (!std::isfinite(x)) return x;
    double k;
    if (nearest_hundredths(x, k)) return k / 100.0;
    return round2_slow(x);
}

float round2_half_even(float x)
{
    if (!std::isfinite(x)) return x;
    double k;
    if (nearest_hundredths(double(x), k) && std::fabs(k) < 16777216.0) // 2^24: k exact as float
        return float(k) / 100.0f;
    return round2_slow(x);
}

namespace {

struct StringArg {
    duckdb_string_t* data;
    uint64_t* validity;
};

StringArg string_arg(duckdb_data_chunk input, idx_t col)
{
    duckdb_vector v = duckdb_data_chunk_get_vector(input, col);
    return {static_cast<duckdb_string_t*>(duckdb_vector_get_data(v)), duckdb_vector_get_validity(v)};
}

bool valid(uint64_t* validity, idx_t row)
{
    return !validity || duckdb_validity_row_is_valid(validity, row);
}

// Put before the message of a failing row, so that the message reaches the
// user as the program's own (see failure_text).
constexpr std::string_view kOwnFailureMark = "\x1e";

void fail_statement(duckdb_function_info info, const std::string& message)
{
    duckdb_scalar_function_set_error(info, (std::string(kOwnFailureMark) + message).c_str());
}

// The column or file name a message names: the text of row r, "?" when it is null.
std::string text_at(const StringArg& arg, idx_t r)
{
    if (!valid(arg.validity, r)) return "?";
    duckdb_string_t* c = &arg.data[r];
    return std::string(duckdb_string_t_data(c), duckdb_string_t_length(*c));
}

void strict_float_fn(duckdb_function_info info, duckdb_data_chunk input, duckdb_vector output)
{
    const idx_t n = duckdb_data_chunk_get_size(input);
    StringArg text = string_arg(input, 0);
    StringArg column = string_arg(input, 1);
    auto* out = static_cast<float*>(duckdb_vector_get_data(output));
    duckdb_vector_ensure_validity_writable(output);
    uint64_t* out_valid = duckdb_vector_get_validity(output);
    for (idx_t r = 0; r < n; ++r) {
        if (!valid(text.validity, r)) {
            duckdb_validity_set_row_invalid(out_valid, r);
            continue;
        }
        duckdb_string_t* s = &text.data[r];
        std::string_view sv(duckdb_string_t_data(s), duckdb_string_t_length(*s));
        if (auto f = parse_strict_float(sv)) {
            out[r] = *f;
            continue;
        }
        std::string msg = "列 " + text_at(column, r) + " 中的值无法转换为数字: " + std::string(sv);
        fail_statement(info, msg);
        return;
    }
}

void strict_datetime_fn(duckdb_function_info info, duckdb_data_chunk input, duckdb_vector output)
{
    const idx_t n = duckdb_data_chunk_get_size(input);
    StringArg text = string_arg(input, 0);
    StringArg column = string_arg(input, 1);
    StringArg file = string_arg(input, 2);
    auto* out = static_cast<duckdb_timestamp*>(duckdb_vector_get_data(output));
    duckdb_vector_ensure_validity_writable(output);
    uint64_t* out_valid = duckdb_vector_get_validity(output);
    for (idx_t r = 0; r < n; ++r) {
        if (!valid(text.validity, r)) {
            duckdb_validity_set_row_invalid(out_valid, r);
            continue;
        }
        duckdb_string_t* s = &text.data[r];
        std::string_view sv(duckdb_string_t_data(s), duckdb_string_t_length(*s));
        if (auto micros = parse_strict_datetime(sv)) {
            out[r].micros = *micros;
            continue;
        }
        // Quoted, so that a stray blank at either end shows.
        std::string msg = "列 " + text_at(column, r) + " 中的值“" + std::string(sv) +
                          "”不是日期时间：应为四位数年份的“年-月-日 时:分:秒”，日期和时间之间恰好一个空格，"
                          "前后没有空白\n文件: " +
                          text_at(file, r);
        fail_statement(info, msg);
        return;
    }
}

// Applies f to every non-null value of the first argument; null stays null.
template <typename In, typename Out, typename F>
void map_non_null(duckdb_data_chunk input, duckdb_vector output, F f)
{
    const idx_t n = duckdb_data_chunk_get_size(input);
    duckdb_vector in = duckdb_data_chunk_get_vector(input, 0);
    auto* src = static_cast<In*>(duckdb_vector_get_data(in));
    uint64_t* in_valid = duckdb_vector_get_validity(in);
    auto* out = static_cast<Out*>(duckdb_vector_get_data(output));
    duckdb_vector_ensure_validity_writable(output);
    uint64_t* out_valid = duckdb_vector_get_validity(output);
    for (idx_t r = 0; r < n; ++r) {
        if (!valid(in_valid, r)) {
            duckdb_validity_set_row_invalid(out_valid, r);
            continue;
        }
        out[r] = f(src[r]);
    }
}

template <typename T> void round2_fn(duckdb_function_info, duckdb_data_chunk input, duckdb_vector output)
{
    map_non_null<T, T>(input, output, [](T v) { return round2_half_even(v); });
}

// plain_amount(x): x holds only the digits 0 to 9, "." and "-" (any other
// byte, also one of a multi-byte character, is none of them); null for null.
void plain_amount_fn(duckdb_function_info, duckdb_data_chunk input, duckdb_vector output)
{
    map_non_null<duckdb_string_t, bool>(input, output, [](duckdb_string_t s) {
        const char* p = duckdb_string_t_data(&s);
        const uint32_t len = duckdb_string_t_length(s);
        for (uint32_t i = 0; i < len; ++i)
            if (!is_digit(p[i]) && p[i] != '.' && p[i] != '-') return false;
        return true;
    });
}

// fence(x) is x. Being volatile, a filter on it stays above the expressions
// computed beside it: the optimiser cannot test it first and skip them.
void fence_fn(duckdb_function_info, duckdb_data_chunk input, duckdb_vector output)
{
    map_non_null<bool, bool>(input, output, [](bool v) { return v; });
}

duckdb_scalar_function make_function(const char* name, std::initializer_list<duckdb_type> params,
                                     duckdb_type ret, duckdb_scalar_function_t fn)
{
    duckdb_scalar_function f = duckdb_create_scalar_function();
    duckdb_scalar_function_set_name(f, name);
    for (duckdb_type p : params) {
        duckdb_logical_type t = duckdb_create_logical_type(p);
        duckdb_scalar_function_add_parameter(f, t);
        duckdb_destroy_logical_type(&t);
    }
    duckdb_logical_type rt = duckdb_create_logical_type(ret);
    duckdb_scalar_function_set_return_type(f, rt);
    duckdb_destroy_logical_type(&rt);
    // Nulls are handled row by row above; the engine must not skip them.
    duckdb_scalar_function_set_special_handling(f);
    duckdb_scalar_function_set_function(f, fn);
    return f;
}

} // namespace

void register_functions(duckdb_connection con)
{
    duckdb_scalar_function sf = make_function("strict_float", {DUCKDB_TYPE_VARCHAR, DUCKDB_TYPE_VARCHAR},
                                              DUCKDB_TYPE_FLOAT, strict_float_fn);
    duckdb_state st = duckdb_register_scalar_function(con, sf);
    duckdb_destroy_scalar_function(&sf);
    if (st != DuckDBSuccess) throw EngineError("cannot register strict_float");

    duckdb_scalar_function_set set = duckdb_create_scalar_function_set("round2");
    duckdb_scalar_function f32 =
        make_function("round2", {DUCKDB_TYPE_FLOAT}, DUCKDB_TYPE_FLOAT, round2_fn<float>);
    duckdb_scalar_function f64 =
        make_function("round2", {DUCKDB_TYPE_DOUBLE}, DUCKDB_TYPE_DOUBLE, round2_fn<double>);
    duckdb_add_scalar_function_to_set(set, f32);
    duckdb_add_scalar_function_to_set(set, f64);
    st = duckdb_register_scalar_function_set(con, set);
    duckdb_destroy_scalar_function(&f32);
    duckdb_destroy_scalar_function(&f64);
    duckdb_destroy_scalar_function_set(&set);
    if (st != DuckDBSuccess) throw EngineError("cannot register round2");

    duckdb_scalar_function plain =
        make_function("plain_amount", {DUCKDB_TYPE_VARCHAR}, DUCKDB_TYPE_BOOLEAN, plain_amount_fn);
    st = duckdb_register_scalar_function(con, plain);
    duckdb_destroy_scalar_function(&plain);
    if (st != DuckDBSuccess) throw EngineError("cannot register plain_amount");

    duckdb_scalar_function fence =
        make_function("fence", {DUCKDB_TYPE_BOOLEAN}, DUCKDB_TYPE_BOOLEAN, fence_fn);
    duckdb_scalar_function_set_volatile(fence);
    st = duckdb_register_scalar_function(con, fence);
    duckdb_destroy_scalar_function(&fence);
    if (st != DuckDBSuccess) throw EngineError("cannot register fence");

    duckdb_scalar_function dt =
        make_function("strict_datetime", {DUCKDB_TYPE_VARCHAR, DUCKDB_TYPE_VARCHAR, DUCKDB_TYPE_VARCHAR},
                      DUCKDB_TYPE_TIMESTAMP, strict_datetime_fn);
    st = duckdb_register_scalar_function(con, dt);
    duckdb_destroy_scalar_function(&dt);
    if (st != DuckDBSuccess) throw EngineError("cannot register strict_datetime");
}

std::string failure_text(std::string_view engine_text)
{
    const size_t mark = engine_text.find(kOwnFailureMark);
    if (mark == std::string_view::npos) return std::string(engine_text);
    return std::string(engine_text.substr(mark + kOwnFailureMark.size()));
}

std::string sql_first_in_order(std::string_view value_expr, std::string_view order_expr)
{
    // arg_min_null keeps a null first value instead of skipping to the next.
    return "arg_min_null(" + std::string(value_expr) + ", " + std::string(order_expr) + ")";
}

std::string sql_sum0(std::string_view value_expr)
{
    return "coalesce(sum(" + std::string(value_expr) + "), 0)";
}

std::string sql_rounded_mean_float(std::string_view value_expr)
{
    return "round2(CAST(avg(" + std::string(value_expr) + ") AS FLOAT))";
}

} // namespace tally::engine
