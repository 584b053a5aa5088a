# Test tiers. Every test carries a ctest label (`ctest -L fast`) and its tier's timeout: the
# slowest test of the tier in the sanitizer build, with room for a loaded machine, so that a
# hung test fails in bounded time.
#   fast         kernels and short simulator tests: the tier runs in seconds
#   flight       whole flights and the vantor-sim command (run, sweep, serve, the report)
#   cluster      sweeps run by GNU parallel and by a Slurm started on this machine
#   fuzz-replay  the fuzz targets replaying their seed corpora
#   browser      the cockpit page in Chromium
#   platform     our modules in the real simulator under Wine, against this host
# The slowest of each tier, default build / sanitizer build, 8 tests at once on 15 cores:
set(VANTOR_TEST_TIMEOUT_fast 120)       # [s] a 30-day orbit 0.8 s / 29 s
set(VANTOR_TEST_TIMEOUT_flight 600)     # [s] the default mission run 15 s / 131 s
set(VANTOR_TEST_TIMEOUT_cluster 180)    # [s] a Slurm array 12 s / 15 s, mostly Slurm's own pace
set(VANTOR_TEST_TIMEOUT_fuzz-replay 60) # [s] a corpus 0.2 s / 1 s
set(VANTOR_TEST_TIMEOUT_browser 240)    # [s] the page, a server and a headless browser
set(VANTOR_TEST_TIMEOUT_platform 900)   # [s] the four-day pass 91 s with 13 at once, Wine's start 10 s

# vantor_test_tier(<test>... TIER <label>)
# The tier's label and timeout on tests added by add_test.
function(vantor_test_tier)
  cmake_parse_arguments(ARG "" "TIER" "" ${ARGN})
  if(NOT DEFINED VANTOR_TEST_TIMEOUT_${ARG_TIER})
    message(FATAL_ERROR "vantor_test_tier: no tier \"${ARG_TIER}\"")
  endif()
  set_tests_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES LABELS ${ARG_TIER}
                                                            TIMEOUT ${VANTOR_TEST_TIMEOUT_${ARG_TIER}})
endfunction()
