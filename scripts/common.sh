# Shared by start.sh and test.sh, sourced with what the caller is for (run or
# test): installs what is missing for it, sets up ccache so that rebuilds (and,
# for files compiled one by one, clones in other folders) reuse earlier
# compilations, and chooses how many compile jobs to run.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh" "$1"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

# A compile job of this code with Qt's headers peaks at about 650 MB, a link of
# the program or of a test executable at about 1.3 GB (measured on the
# heaviest, release and sanitizer builds alike); a build that runs more jobs
# than the free memory holds swaps, and then takes far longer than with fewer.
job_memory_kb=$((1536 * 1024))
available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
# In a container the memory limit of its control group counts, less what its
# processes hold (page cache is given back under pressure, so it is not counted).
cgroup_limit="" cgroup_used=""
if [ -r /sys/fs/cgroup/memory.max ]; then
  cgroup_limit=$(cat /sys/fs/cgroup/memory.max 2>/dev/null || true)
  cgroup_used=$(awk '$1 == "anon" { print $2 }' /sys/fs/cgroup/memory.stat 2>/dev/null || true)
elif [ -r /sys/fs/cgroup/memory/memory.limit_in_bytes ]; then
  cgroup_limit=$(cat /sys/fs/cgroup/memory/memory.limit_in_bytes 2>/dev/null || true)
  cgroup_used=$(awk '$1 == "total_rss" { print $2 }' /sys/fs/cgroup/memory/memory.stat 2>/dev/null || true)
fi
if [[ "$cgroup_limit" =~ ^[0-9]+$ ]] && [ "$cgroup_limit" -lt $((1 << 50)) ]; then
  cgroup_available_kb=$(((cgroup_limit - ${cgroup_used:-0}) / 1024))
  if [ -z "$available_kb" ] || [ "$cgroup_available_kb" -lt "$available_kb" ]; then
    available_kb=$cgroup_available_kb
  fi
fi
jobs=$(nproc)
if [ -n "$available_kb" ] && [ $((available_kb / job_memory_kb)) -lt "$jobs" ]; then
  jobs=$((available_kb / job_memory_kb))
  [ "$jobs" -ge 1 ] || jobs=1
  echo "Building with $jobs parallel jobs: $((available_kb / 1024)) MB of memory is free, and a job takes up to 1.5 GB."
fi
