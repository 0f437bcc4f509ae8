"""Adds to an OCI layout the manifest.json of a docker archive, so that an
older docker load takes the same archive as podman load; the index names
the image as both read it. Usage: docker_manifest.py LAYOUT_DIR NAME:TAG"""
import json
import os
import sys


def blob_path(digest):
    algorithm, hex_digest = digest.split(":", 1)
    return "blobs/%s/%s" % (algorithm, hex_digest)


def main(layout, reference):
    with open(os.path.join(layout, "index.json"), encoding="utf-8") as f:
        index = json.load(f)
    if len(index["manifests"]) != 1:
        sys.exit("docker_manifest.py: %s holds %d images, not one" % (layout, len(index["manifests"])))
    entry = index["manifests"][0]
    with open(os.path.join(layout, blob_path(entry["digest"])), encoding="utf-8") as f:
        manifest = json.load(f)
    docker = [{
        "Config": blob_path(manifest["config"]["digest"]),
        "RepoTags": [reference],
        "Layers": [blob_path(layer["digest"]) for layer in manifest["layers"]],
    }]
    # The reference in full for podman and containerd; the tag alone as the
    # OCI layout's own name.
    entry["annotations"] = {
        "io.containerd.image.name": reference,
        "org.opencontainers.image.ref.name": reference.rsplit(":", 1)[1],
    }
    for name, value in (("manifest.json", docker), ("index.json", index)):
        with open(os.path.join(layout, name), "w", encoding="utf-8") as f:
            json.dump(value, f, separators=(",", ":"), sort_keys=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
