# Brisel HUD problem report: gathers the settings and diagnostics logs into one zip file on the
# desktop and shows it in Explorer. Exit code 0 on success, 1 on any failure.
$ErrorActionPreference = 'Stop'
try {
    $stamp = Get-Date -Format 'yyyyMMdd-HHmmss'
    $staging = Join-Path $env:TEMP "Brisel-HUD-report-$stamp"
    New-Item -ItemType Directory -Path $staging -Force | Out-Null

    $roaming = Join-Path $env:APPDATA 'Brisel'
    $local = Join-Path $env:LOCALAPPDATA 'Brisel'
    $sources = @(
        (Join-Path $roaming 'settings-v2.ini'),
        (Join-Path $roaming 'diagnostics\runtime.log'),
        (Join-Path $roaming 'diagnostics\runtime.log.previous'),
        (Join-Path $local 'diagnostics\recording.log')
    )
    foreach ($source in $sources) {
        if (Test-Path -LiteralPath $source -PathType Leaf) {
            Copy-Item -LiteralPath $source -Destination $staging
        }
    }

    $system = Get-CimInstance Win32_OperatingSystem
    @(
        "Report time (UTC): $((Get-Date).ToUniversalTime().ToString('o'))",
        "Windows: $($system.Caption) $($system.Version) build $($system.BuildNumber)",
        "Architecture: $($system.OSArchitecture)",
        "PowerShell: $($PSVersionTable.PSVersion)"
    ) | Set-Content -LiteralPath (Join-Path $staging 'system.txt') -Encoding UTF8

    $desktop = [Environment]::GetFolderPath('Desktop')
    $archive = Join-Path $desktop "Brisel-HUD-report-$stamp.zip"
    Compress-Archive -Path (Join-Path $staging '*') -DestinationPath $archive -Force
    Remove-Item -LiteralPath $staging -Recurse -Force
    Start-Process -FilePath 'explorer.exe' -ArgumentList "/select,`"$archive`""
    exit 0
} catch {
    exit 1
}
