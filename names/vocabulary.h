#pragma once
// The fixed names of the prepared data: standard and derived columns, data
// types, folders and time units. Every file name, SQL identifier, mapping key
// and pick-list entry that must agree with another module takes its text from
// here; QML gets the same texts through app/qml_vocabulary.h.
#include <array>
#include <string_view>

namespace tally::vocabulary {

// --- Standard columns, mapped from the source file by the conversion page ---
inline constexpr std::string_view kPatientCode = "患者编码";
inline constexpr std::string_view kPatientName = "患者姓名";
inline constexpr std::string_view kPatientSex = "患者性别";
inline constexpr std::string_view kPatientAge = "患者年龄";
inline constexpr std::string_view kItemCode = "项目编码";
inline constexpr std::string_view kItemName = "项目名称";
inline constexpr std::string_view kUnitPrice = "收费单价";
inline constexpr std::string_view kQuantity = "收费数量";
inline constexpr std::string_view kAmount = "收费金额";
inline constexpr std::string_view kChargeTime = "收费时间";
inline constexpr std::string_view kDepartment = "收费科室";
inline constexpr std::string_view kAdmissionTime = "入院时间";
inline constexpr std::string_view kDischargeTime = "出院时间";
// Consumables data only.
inline constexpr std::string_view kIssueTime = "出库时间";
inline constexpr std::string_view kPurchasePrice = "项目进价";
// Standard price data only.
inline constexpr std::string_view kStandardPrice = "价格标准";

// The standard columns of each data type, in the order of the conversion page.
inline constexpr std::array kChargeColumns = {
    kPatientCode, kPatientName, kPatientSex, kPatientAge, kItemCode,      kItemName,     kUnitPrice,
    kQuantity,    kAmount,      kChargeTime, kDepartment, kAdmissionTime, kDischargeTime};
inline constexpr std::array kConsumablesColumns = {kItemCode,  kItemName, kIssueTime, kPurchasePrice,
                                                   kUnitPrice, kQuantity, kAmount};
inline constexpr std::array kStandardColumns = {kItemCode, kItemName, kStandardPrice};
// The charge columns that may stay unmapped (no other data type has any).
inline constexpr std::array kOptionalChargeColumns = {kPatientSex, kPatientAge, kDepartment, kAdmissionTime,
                                                      kDischargeTime};

// --- Derived columns ---
// Made by the conversion of charge data: the halves of 收费时间 at its first
// blank, whole days of stay plus one, hours of stay rounded up.
inline constexpr std::string_view kDate = "日期";
inline constexpr std::string_view kTime = "时间";
inline constexpr std::string_view kStayDays = "住院天数";
inline constexpr std::string_view kStayHours = "住院时数";
// Made by the checks: the three parts of 时间 cut at ":".
inline constexpr std::string_view kHourPart = "时";
inline constexpr std::string_view kMinutePart = "分";
inline constexpr std::string_view kSecondPart = "秒";
// Every result file of the three summarised checks has this column.
inline constexpr std::string_view kExcessAmount = "多收金额";
// The highest unit price per item code in the metadata's price table.
inline constexpr std::string_view kMaxUnitPrice = "单价_max";

// --- Data types (the conversion page's tabs 0, 1, 2) ---
inline constexpr std::string_view kChargeData = "收费数据";
inline constexpr std::string_view kConsumablesData = "耗材数据";
inline constexpr std::string_view kStandardData = "标准数据";

// --- Folders ---
// The data store beside the source files, and the result folder beside it.
inline constexpr std::string_view kDataStoreFolder = "数据";
inline constexpr std::string_view kResultFolder = "检查结果";
// One sub-folder of the result folder per function.
inline constexpr std::string_view kHigherPriceFolder = "提高标准";
inline constexpr std::string_view kDuplicateFolder = "重复收费";
inline constexpr std::string_view kOverLimitFolder = "超限收费";
inline constexpr std::string_view kConsumablesAnalysisFolder = "耗材药品分析";
inline constexpr std::string_view kExtractionFolder = "提取数据";

// --- Time units ---
// Of the duplicate and over-limit checks; 完整期间 (the whole stay) only for
// the over-limit check.
inline constexpr std::string_view kUnitDay = "天";
inline constexpr std::string_view kUnitHour = "时";
inline constexpr std::string_view kUnitMinute = "分";
inline constexpr std::string_view kUnitSecond = "秒";
inline constexpr std::string_view kUnitWholeStay = "完整期间";
// Of the match-back only: the whole charge time and the admission date.
inline constexpr std::string_view kUnitOriginal = "原始";
inline constexpr std::string_view kUnitPeriod = "期间";

// --- Categories of the over-limit check: the two columns, or tiered prices ---
inline constexpr std::string_view kTieredCategory = "阶梯收费";

} // namespace tally::vocabulary
