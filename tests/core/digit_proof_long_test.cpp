// Every size of the size list proved: the run's digit file against its binary
// result and pi's tail, and the file on its own. Hours at the largest sizes.
#include <gtest/gtest.h>

#include "korvex/digit_proof.h"
#include "korvex/digit_sizes.h"
#include "korvex/platform/processors.h"
#include "korvex/platform/temp_dir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

class EverySizeTest : public ::testing::TestWithParam<DigitSize> {};

TEST_P(EverySizeTest, IsProvedInTheRunAndOnItsOwn)
{
    const DigitSize size = GetParam();
    platform::PrivateTempDir dir{fs::temp_directory_path()};
    const fs::path path = dir.Path() / (size.digits > kRawDigitThreshold ? "pi.RAW" : "pi.txt");
    const int threads = platform::LogicalProcessorCount();
    calcpi(size.digits, path.c_str(), threads, [](const char*) -> std::int32_t { return 1; });
    calcpi_proof values{};
    calcpi_proof_values(&values);
    ASSERT_NE(values.form, 0) << size.label;

    const ProofResult proof = ProveRunDigits(path, values, true, threads);
    EXPECT_TRUE(proof.passed) << size.label << ": " << proof.failure;
    EXPECT_TRUE(proof.tail_checked) << size.label;
    std::printf("%s: conversion check %.3f s, tail check %.3f s\n", std::string(size.label).c_str(),
                static_cast<double>(proof.conversion_us) / 1e6, static_cast<double>(proof.tail_us) / 1e6);

    const FileVerification file = VerifyDigitFile(path, threads);
    EXPECT_TRUE(file.valid) << size.label << ": " << file.proof.failure;
    EXPECT_EQ(file.size_label, size.label);
}

INSTANTIATE_TEST_SUITE_P(AllSizes, EverySizeTest, ::testing::ValuesIn(kDigitSizes),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace korvex
