#!/usr/bin/env bash
# Cloud sync's benchmarks on a private PostgreSQL server started for the run:
# a first fetch and merge of 10,000 records beside psql reading the same rows
# (each in a process of its own, so each peak memory is its own), and the
# time from a commit on one device to the other's database-changes
# notification.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/support/bench-env.sh
build=build/release
bench_build "$build" -DMORLANE_CORE_ONLY=ON -- morlane_bench_CloudSyncBench

pg_dir=$(mktemp -d /tmp/morlane-pg.XXXXXX)
trap './scripts/pg-test-server.sh stop "$pg_dir"' EXIT
MORLANE_TEST_PG=$(./scripts/pg-test-server.sh start "$pg_dir")
export MORLANE_TEST_PG

for filter in FirstFetchAndMerge PsqlReadsTheSameRows ChangeToOtherDevice; do
  "$build/bench/morlane_bench_CloudSyncBench" --benchmark_filter="$filter" 2>/dev/null |
    grep -E "^BM_|^-|Benchmark"
done
