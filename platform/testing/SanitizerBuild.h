// Whether the test is built with a sanitizer, for tests that run fewer
// brute-force checks there: g++ says so with __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, clang (the test build's compiler) only through
// __has_feature, so a check of the macros alone never fires under clang.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESK_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESK_TEST_SANITIZED 1
#endif
#endif
#ifndef TESK_TEST_SANITIZED
#define TESK_TEST_SANITIZED 0
#endif

#if defined(__SANITIZE_ADDRESS__)
#define TESK_TEST_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESK_TEST_ADDRESS_SANITIZED 1
#endif
#endif
#ifndef TESK_TEST_ADDRESS_SANITIZED
#define TESK_TEST_ADDRESS_SANITIZED 0
#endif
