#!/usr/bin/env bash
# The guide's Slurm job-array recipe on a cluster of two nodes made by the
# test (munge, slurmctld, a slurmd on each node's host, each node with its own
# data and install); the slices' records joined and compared byte for byte
# with one local run over the same names. A row: every task passes (merged),
# node2 drained before the job (every task on node1), no companion on node2
# (its tasks FAILED with 127, their names not checked), or node2 dead while
# its tasks run (requeued on node1 once the controller sets node2 DOWN, which
# takes Slurm some three minutes: a row built with -DVX_MULTIHOST_SLOW=ON).
# Usage: slurm_array_test.sh ROW PACKAGE_DIR SOURCE_DIR VERSION
source "$(dirname "$0")/hosts.sh"
source "$(dirname "$0")/data.sh"
source "$(dirname "$0")/slurm_cluster.sh"
row=$1
tgz=$2/vx_h308d2e5-$4-Linux.tar.gz
source_dir=$3
[ -f "$tgz" ] || mh_fail "no package $tgz"
count=36
tasks=4

mh_make_switch
mh_make_data "$mh_data" "$source_dir/examples/VX_H308D2E1.txt" $count
mh_unpack "$tgz" "$mh_prefix"
mh_munge
for node in node1 node2; do
  mh_add_host "$node"
  if [ "$row.$node" = no_companion.node2 ]; then
    mh_host_copy "$node"
  else
    mh_host_copy "$node" "$tgz"
  fi
done
# For the row node_down: node2's checker a stand-in that waits, so that its
# tasks wait (a named pipe as the descriptor is refused as SPECIAL_FILE);
# once one checks there, the whole node2 dies (slurmd, its steps and their
# tasks killed).
if [ "$row" = node_down ]; then
  printf '#!/bin/sh\nsleep 300\n' >"$mh_tmp/node2/prefix/bin/vx_h308d2e5"
fi
kill_node2_when_busy() {
  local i pass pid
  for i in $(seq 1200); do
    for pid in $(ip netns pids "${mh_ns[node2]}"); do
      [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = vx_h308d2e5 ] || continue
      echo killed >"$mh_tmp/node2_killed"
      for pass in $(seq 40); do
        [ -n "$(ip netns pids "${mh_ns[node2]}")" ] || return 0
        # shellcheck disable=SC2046
        kill -KILL $(ip netns pids "${mh_ns[node2]}") 2>/dev/null || true
        sleep 0.05
      done
      return 0
    done
    sleep 0.05
  done
}
mh_slurm_start node1 node2
killer=
if [ "$row" = node_down ]; then
  kill_node2_when_busy &
  killer=$!
fi
[ "$row" != drained ] || mh_in switch scontrol update NodeName=node2 State=DRAIN Reason=maintenance

recipe=$(mh_recipe "$source_dir" slurm_array)
[ -n "$recipe" ] || mh_fail "no recipe slurm_array in the documents"
printf '%s\n' "$recipe" >"$mh_tmp/recipe.sh"
status=0
(cd "$mh_work" && PATH=$mh_prefix/bin:$PATH timeout 300 ip netns exec "$mh_switch" \
    bash "$mh_tmp/recipe.sh" >"$mh_tmp/out" 2>"$mh_tmp/err") || status=$?
[ $status -eq 0 ] || mh_fail "recipe ended with status $status:"$'\n'"$(cat "$mh_tmp/out" "$mh_tmp/err")"
[ -z "$killer" ] || wait "$killer"
[ "$row" != node_down ] || [ -f "$mh_tmp/node2_killed" ] || mh_fail "no task ever checked on node2"
(cd "$mh_work" && "$mh_prefix/bin/vx_h308d2e5-lot" -0 -q <list >"$mh_tmp/local.tsv") || true
[ "$(wc -l <"$mh_tmp/local.tsv")" -eq $count ] || mh_fail "local run: $(cat "$mh_tmp/local.tsv")"

# Each task's node, state and exit code as the controller tells them.
[ -n "$(ls "$mh_work"/task-*.out 2>/dev/null)" ] || mh_fail "no task wrote its output file"
job=$(mh_in switch squeue -h -t all -o '%F' 2>/dev/null | sort -u | head -1)
[ -n "$job" ] || mh_fail "the controller knows no job"
mh_in switch scontrol -o show job "$job" >"$mh_tmp/job"
task_field() { grep -o "\(^\| \)$1=[^ ]*" "$mh_tmp/job" | cut -d= -f2-; }
mapfile -t task_ids < <(task_field ArrayTaskId)
mapfile -t task_states < <(task_field JobState)
mapfile -t task_exits < <(task_field ExitCode)
mapfile -t task_nodes < <(task_field NodeList)
[ ${#task_ids[@]} -eq $tasks ] || mh_fail "tasks: $(cat "$mh_tmp/job")"

worst=0
failed_tasks=()
state_lines=""
for ((i = 0; i < tasks; i++)); do
  state=COMPLETED exit=0:0
  if [ "$row" = no_companion ] && [ "${task_nodes[i]}" = node2 ]; then
    state=FAILED exit=127:0 worst=127
    failed_tasks+=("${task_ids[i]}")
  fi
  [ "$row" != drained ] && [ "$row" != node_down ] || [ "${task_nodes[i]}" = node1 ] || mh_fail "task ${task_ids[i]} ran on ${task_nodes[i]}"
  mh_expect "task ${task_ids[i]}'s state" "$state $exit" "${task_states[i]} ${task_exits[i]}"
  state_lines+="ArrayTaskId=${task_ids[i]} JobState=$state ExitCode=$exit"$'\n'
done
[ "$row" != merged ] || [ "$(printf '%s\n' "${task_nodes[@]}" | sort -u | tr '\n' ' ')" = "node1 node2 " ] ||
  mh_fail "the tasks did not run on both nodes: ${task_nodes[*]}"
[ "$row" != no_companion ] || [ ${#failed_tasks[@]} -ge 1 ] || mh_fail "no task ran on node2: ${task_nodes[*]}"

# A failed task's output file says why.
for i in "${failed_tasks[@]}"; do
  grep -q 'vx_h308d2e5-lot: not found' "$mh_work/task-$i.out" ||
    mh_fail "task $i's output: $(cat "$mh_work/task-$i.out")"
  echo "task-$i.out: $(cat "$mh_work/task-$i.out")"
done

# The names not checked are exactly those of the failed tasks' shares: the
# name at position p (from 0) is task p mod $tasks's, in the order of the list.
not_checked=""
if [ ${#failed_tasks[@]} -gt 0 ]; then
  not_checked=$(FAILED=" ${failed_tasks[*]} " TASKS=$tasks perl -0 -ne \
    'print if index($ENV{FAILED}, " " . (($. - 1) % $ENV{TASKS}) . " ") >= 0' "$mh_work/list" |
    mh_tsv_names /dev/stdin | sed 's/^/not checked: /')$'\n'
fi
awk -F '\t' 'FILENAME == ARGV[1] { skip[$0] = 1; next } !($1 in skip)' \
  <(printf '%s' "$not_checked" | sed 's/^not checked: //') "$mh_tmp/local.tsv" >"$mh_tmp/expected.tsv"
cmp -s "$mh_tmp/expected.tsv" "$mh_work/results.tsv" ||
  mh_fail "records differ from the local run's"$'\n'"$(diff -a "$mh_tmp/expected.tsv" "$mh_work/results.tsv")"
mh_expect "recipe's output" "$(printf 'job status: %s\n%s%s' $worst "$state_lines" "$not_checked")" \
  "$(cat "$mh_tmp/out")"
# A node that died: the controller set it DOWN once it stopped answering and
# requeued its tasks, which ran again on node1 (their Restarts count).
if [ "$row" = node_down ]; then
  mh_expect "node2's state" down "$(mh_in switch sinfo -h -n node2 -o '%t' | tr -d '*')"
  [ "$(grep -o 'Restarts=[1-9]' "$mh_tmp/job" | grep -c .)" -ge 1 ] || mh_fail "no task requeued: $(cat "$mh_tmp/job")"
  grep -a -E 'requeue job|not responding' "$mh_slurm/slurmctld.log" | cut -d' ' -f2- || true
fi
echo "row $row: tasks on ${task_nodes[*]}; $(grep -c . <<<"$not_checked" || true) names not checked"
cat "$mh_tmp/err"
