# The document of the screenshots (scripts/screenshots.sh) as the JSON of madtool build.
# Writes the JSON of a small walk: three hip rotations, a knee rotation and four markers.
function curve(name, amp, phase, offset, last,   k, n, t, v, t2, v2, a, dt, dv) {
  n = 13
  printf "{\"name\": \"%s\", \"keyframes\": [", name
  for (k = 0; k < n; k++) {
    t = k / 12.0; v = offset + amp * sin(6.2831853 * t + phase) + amp * 0.3 * sin(12.566 * t + phase * 2)
    if (k < n - 1) { t2 = (k + 1) / 12.0; v2 = offset + amp * sin(6.2831853 * t2 + phase) + amp * 0.3 * sin(12.566 * t2 + phase * 2); dt = t2 - t; dv = v2 - v }
    a = atan2(dv, dt)
    printf "%s{\"time\": %.6f, \"value\": %.6f, \"inTangentX\": %.6f, \"inTangentY\": %.6f, \"outTangentX\": %.6f, \"outTangentY\": %.6f}", (k ? ", " : ""), t, v, cos(a), sin(a), cos(a), sin(a)
  }
  printf "], \"preInfinity\": 0, \"postInfinity\": 0}%s", (last ? "" : ", ")
}
BEGIN {
  printf "{\"name\": \"Walk cycle\", \"version\": 260, \"framesPerSecond\": 24, \"markerCount\": 4, \"curveCount\": 4, \"jointMapCount\": 0, \"indexCount\": 0, "
  printf "\"markers\": ["
  printf "{\"name\": \"Walk\", \"startTime\": 0, \"endTime\": 1, \"loopStartTime\": 0.125, \"loopEndTime\": 0.875, \"jointMaps\": []}, "
  printf "{\"name\": \"Walk_Start\", \"startTime\": 0, \"endTime\": 0.25, \"loopStartTime\": 0, \"loopEndTime\": 0, \"jointMaps\": []}, "
  printf "{\"name\": \"Turn_Left\", \"startTime\": 0.5, \"endTime\": 0.8333333, \"loopStartTime\": 0.5833333, \"loopEndTime\": 0.75, \"jointMaps\": []}, "
  printf "{\"name\": \"Stop\", \"startTime\": 0.875, \"endTime\": 1, \"loopStartTime\": 0.875, \"loopEndTime\": 0.9583333, \"jointMaps\": []}], "
  printf "\"curves\": ["
  curve("Hip_RotateX", 0.35, 0.0, 0.2, 0)
  curve("Hip_RotateY", 0.12, 1.2, 0.05, 0)
  curve("Hip_RotateZ", 0.2, 2.6, -0.1, 0)
  curve("Knee_RotateX", 0.5, 0.7, 0.6, 1)
  printf "]}\n"
}
