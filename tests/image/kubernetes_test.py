"""The Kubernetes manifests (packaging/kubernetes): parsed with PyYAML, the
fields that make them safe and right checked, then each pod's command line,
its $(VAR) references expanded as the kubelet expands them with
JOB_COMPLETION_INDEX set, run under podman for every index, as the pod would
run (its user, its read-only root, no capability, its mounts read-only,
its working directory); the indexes' records merged must equal one run.

Usage: kubernetes_test.py MANIFEST_DIR VERSION LIST_DIR DATA_DIR WHOLE_RECORDS -- PODMAN... RUN_FLAGS...
where LIST_DIR holds the file `list` and the run flags end with --ulimit ones."""
import os
import re
import subprocess
import sys

import yaml

EXPECTED_VERSION = None


def fail(message):
    sys.exit("kubernetes_test.py: " + message)


def expect(what, expected, got):
    if expected != got:
        fail("%s: expected %r, got %r" % (what, expected, got))


def expand(text, env):
    """$(NAME) becomes the variable's value when it is defined, $$ a $."""
    def one(match):
        if match.group(0) == "$$":
            return "$"
        return env.get(match.group(1), match.group(0))
    return re.sub(r"\$\$|\$\(([A-Za-z_][A-Za-z0-9_]*)\)", one, text)


def job_spec(document):
    if document["kind"] == "Job":
        return document["spec"]
    if document["kind"] == "CronJob":
        expect("CronJob concurrencyPolicy", "Forbid", document["spec"]["concurrencyPolicy"])
        if len(document["spec"]["schedule"].split()) != 5:
            fail("CronJob schedule: %r" % document["spec"]["schedule"])
        return document["spec"]["jobTemplate"]["spec"]
    fail("unexpected kind %r" % document["kind"])
    return None


def check_fields(name, spec):
    """The fields that the manifests promise; gives N and the pod spec."""
    expect(name + " completionMode", "Indexed", spec["completionMode"])
    count = spec["completions"]
    if not isinstance(count, int) or count < 1 or not 1 <= spec["parallelism"] <= count:
        fail("%s: completions %r, parallelism %r" % (name, count, spec["parallelism"]))
    rules = spec["podFailurePolicy"]["rules"]
    expect(name + " statuses 1 and 2", [{"action": "FailIndex", "onExitCodes":
                                         {"containerName": "check", "operator": "In", "values": [1, 2]}}],
           [rule for rule in rules if rule["action"] == "FailIndex"])
    pod = spec["template"]["spec"]
    expect(name + " restartPolicy", "Never", pod["restartPolicy"])
    security = pod["securityContext"]
    expect(name + " runAsNonRoot", True, security["runAsNonRoot"])
    if security["runAsUser"] == 0 or security["runAsGroup"] == 0:
        fail(name + ": runs as root")
    (container,) = pod["containers"]
    expect(name + " image", "localhost/vx_h308d2e5:" + EXPECTED_VERSION, container["image"])
    own = container["securityContext"]
    expect(name + " readOnlyRootFilesystem", True, own["readOnlyRootFilesystem"])
    expect(name + " allowPrivilegeEscalation", False, own["allowPrivilegeEscalation"])
    expect(name + " capabilities", {"drop": ["ALL"]}, own["capabilities"])
    for kind in ("requests", "limits"):
        if not {"cpu", "memory"} <= set(container["resources"][kind]):
            fail("%s: resources.%s: %r" % (name, kind, container["resources"][kind]))
    for mount in container["volumeMounts"]:
        expect("%s mount %s readOnly" % (name, mount["name"]), True, mount.get("readOnly"))
    for volume in pod["volumes"]:
        if "persistentVolumeClaim" in volume:
            expect(name + " claim readOnly", True, volume["persistentVolumeClaim"].get("readOnly"))
    args = container["args"]
    shard = args[args.index("--shard") + 1]
    expect(name + " --shard", "$(JOB_COMPLETION_INDEX)/%d" % count, shard)
    expect(name + " JOB_COMPLETION_INDEX", [{"name": "JOB_COMPLETION_INDEX", "valueFrom": {"fieldRef": {
        "fieldPath": "metadata.annotations['batch.kubernetes.io/job-completion-index']"}}}],
        [v for v in container["env"] if v["name"] == "JOB_COMPLETION_INDEX"])
    return count, pod, container


def run_pod(podman, pod, container, index, host_dirs):
    """The pod's container under podman, as the kubelet would start it."""
    env = {"JOB_COMPLETION_INDEX": str(index)}
    command = [expand(word, env) for word in container["command"] + container.get("args", [])]
    security = pod["securityContext"]
    flags = ["--rm", "--network", "none", "--cap-drop", "ALL", "--read-only",
             "--user", "%d:%d" % (security["runAsUser"], security["runAsGroup"]),
             "--workdir", container["workingDir"], "--env", "JOB_COMPLETION_INDEX=%d" % index]
    for mount in container["volumeMounts"]:
        flags += ["--volume", "%s:%s:ro" % (host_dirs[mount["name"]], mount["mountPath"])]
    result = subprocess.run(podman + flags + ["--entrypoint", command[0], container["image"]] + command[1:],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if result.returncode not in (0, 1, 2):
        fail("index %d: status %d: %s" % (index, result.returncode, result.stderr.decode(errors="replace")))
    if result.stderr:
        fail("index %d wrote on standard error: %r" % (index, result.stderr))
    return result.stdout


def merged(outputs):
    """A record of each index in turn, as the manifests' comment merges them."""
    shares = [out.splitlines(keepends=True) for out in outputs]
    records = []
    for turn in range(max((len(s) for s in shares), default=0)):
        records += [s[turn] for s in shares if turn < len(s)]
    return b"".join(records)


def main(argv):
    global EXPECTED_VERSION
    split = argv.index("--")
    manifests, EXPECTED_VERSION, list_dir, data_dir, whole_file = argv[1:split]
    podman = argv[split + 1:]
    with open(whole_file, "rb") as f:
        whole = f.read()
    host_dirs = {"list": list_dir, "data": data_dir}
    for file_name in ("job.yaml", "cronjob.yaml"):
        with open(os.path.join(manifests, file_name), encoding="utf-8") as f:
            (document,) = list(yaml.safe_load_all(f))
        count, pod, container = check_fields(file_name, job_spec(document))
        outputs = [run_pod(podman, pod, container, k, host_dirs) for k in range(count)]
        if merged(outputs) != whole:
            fail("%s: the %d indexes' records merged differ from one run" % (file_name, count))
        print("%s: %s, %d indexes, records per index %s, merged equal to one run" % (
            file_name, document["kind"], count, [len(o.splitlines()) for o in outputs]))


if __name__ == "__main__":
    main(sys.argv)
