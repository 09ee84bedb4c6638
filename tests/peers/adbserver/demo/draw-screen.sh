#!/usr/bin/env bash
# Draws the demo phone's screen (a 360x640 home screen: status bar, clock,
# a grid of app icons and a dock) with ImageMagick, for the adb server
# stand-in to hand out as the phone's screenshot.
#   draw-screen.sh out.png
set -euo pipefail
out="${1:?png file}"
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
symbols=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -f "$font" ] || font=DejaVu-Sans
[ -f "$symbols" ] || symbols="$font"

# name, icon colour, glyph: four rows of four apps, then the dock.
apps=(
    "电话:#2ECC71:☎" "短信:#3498DB:✉" "相机:#34495E:◉" "相册:#E67E22:▣"
    "浏览器:#1E6FD9:◎" "音乐:#E74C3C:♪" "日历:#16A085:▦" "时钟:#8E44AD:◷"
    "设置:#7F8C8D:⚙" "文件:#F39C12:▤" "天气:#00A8E8:☀" "地图:#27AE60:➤"
    "计算器:#5D6D7E:±" "备忘录:#F1C40F:✎" "应用商店:#D35400:◆" "Kovi刷机:#0F4FB8:K"
)
draw=()
for i in "${!apps[@]}"; do
    IFS=: read -r name colour glyph <<<"${apps[$i]}"
    x=$((22 + (i % 4) * 84)) y=$((178 + (i / 4) * 92))
    draw+=(-fill "$colour" -draw "roundrectangle $x,$y $((x + 56)),$((y + 56)) 14,14"
           -font "$symbols" -fill white -pointsize 26 -gravity NorthWest -annotate "+$((x + 14))+$((y + 11))" "$glyph"
           -font "$font" -fill white -pointsize 12 -gravity North -annotate "$(printf '%+d%+d' $((x + 28 - 180)) $((y + 62)))" "$name")
done
dock=()
for i in 0 1 2 3; do
    IFS=: read -r _ colour glyph <<<"${apps[$i]}"
    x=$((22 + i * 84))
    dock+=(-fill "$colour" -draw "roundrectangle $x,566 $((x + 56)),622 14,14"
           -font "$symbols" -fill white -pointsize 26 -gravity NorthWest -annotate "+$((x + 14))+577" "$glyph")
done

convert -size 360x640 gradient:'#1B3A6B'-'#3C8DDB' -font "$font" \
    -fill '#00000040' -draw 'rectangle 0,0 359,24' \
    -fill white -pointsize 12 -gravity NorthWest -annotate +12+5 '中国移动  4G' \
    -gravity NorthEast -annotate +12+5 '87%  10:24' \
    -gravity North -pointsize 64 -annotate +0+52 '10:24' \
    -pointsize 15 -annotate +0+138 '3月7日 星期一  晴 18°C' \
    "${draw[@]}" \
    -fill '#FFFFFF30' -draw 'roundrectangle 10,556 349,632 20,20' \
    "${dock[@]}" -font "$font" \
    PNG24:"$out"
