// Makes a program folder with a large, plausible "dat.db" for the benchmarks: goods with Chinese
// names composed from brand, variety and product words, members, and three years of orders with
// their lines, inserted the way the till inserts them (the stock trigger lowers `amount` and
// raises `sold` of each line's goods).
//
// Usage: gen_bigdb <program folder> [--goods N] [--orders N] [--lines N] [--members N] [--seed S]
//                  [--purchases N] [--until yyyy-MM-dd]
// Besides: suppliers, purchase lines in daily batches (some batch names differ only in case),
// stock movements and pack-split pairs, from a random stream of their own.
// The orders cover the three years up to --until (default: today). The same numbers, seed and
// end day give the same rows.
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "common/pinyin.h"
#include "store/db.h"
#include "store/maker.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#ifndef TILLORA_SOURCE_DIR
#error "TILLORA_SOURCE_DIR must name the source folder (its resources/ hold keys.ini and newdb.ini)"
#endif

namespace {

using tl::bench::Stmt;

// ---------------------------------------------------------------------------------------------
// Deterministic random numbers (xoshiro256** seeded through splitmix64), so a seed gives the same
// rows with any standard library.

class Rng {
public:
    // Each of the four state words takes the seed advanced by one more step and passed through the
    // splitmix64 mixing, so one 64-bit seed fills all 256 bits of xoshiro state and the same seed
    // always gives the same state.
    explicit Rng(uint64_t seed)
    {
        for (uint64_t& s : m_s) {
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            s = z ^ (z >> 31);
        }
    }
    // One xoshiro256** step: the result comes from the old second word before the state is
    // stirred, and the xor, shift and rotate sequence that follows must stay in this order for the
    // stream to match.
    uint64_t next()
    {
        const uint64_t result = rotl(m_s[1] * 5, 7) * 9;
        const uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return result;
    }
    // The top 53 bits of a step, scaled by 2^-53, give every multiple of 2^-53 below 1 with equal
    // chance; each of these is exactly representable as a double.
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }   // [0, 1)
    // 0 .. n-1 (n > 0).
    int64_t below(int64_t n) { return int64_t(uniform() * double(n)); }
    // Both ends are included: range(8, 20) calls below(13), which gives 0..12, so the result is
    // 8..20.
    int range(int lo, int hi) { return lo + int(below(hi - lo + 1)); }   // inclusive
    // True with probability p; chance(0) is never true and chance(1) is always true, because
    // uniform stays below 1.
    bool chance(double p) { return uniform() < p; }
    // Draws an index through below(size), so the vector must not be empty; each call takes one
    // step from the stream.
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[size_t(below(int64_t(v.size())))]; }

private:
    // The xoshiro256** state, set only by the constructor and advanced by next().
    uint64_t m_s[4];
    // Rotates left by k; the only callers pass 7 and 45, so both shifts stay within 1..63.
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
};

// Index into cumulative weights, drawn in proportion to the weights.
size_t drawWeighted(Rng& rng, const std::vector<double>& cumulative)
{
    // x lies in [0, total), and upper_bound finds the first cumulative value above x. With weights
    // 4, 3, 3 the cumulative list is 4, 7, 10, and x = 5.2 picks index 1. Because x is below the
    // last value, the index never runs past the end, and an entry of weight zero can never be
    // picked.
    const double x = rng.uniform() * cumulative.back();
    return size_t(std::upper_bound(cumulative.begin(), cumulative.end(), x) - cumulative.begin());
}

// Rounds to cents with std::round, so halves go away from zero: 2.345 becomes 2.35 if its binary
// value is not just below the half.
double round2(double v) { return std::round(v * 100.0) / 100.0; }
// Rounds to tenths in the same way as round2.
double round1(double v) { return std::round(v * 10.0) / 10.0; }

// ---------------------------------------------------------------------------------------------
// Word lists. A goods name is brand + variety + product (sometimes followed by its size), so
// brands, products and whole names repeat across the catalogue as they do in a real shop.

using Words = std::vector<const char*>;

// One shop category: the word lists that compose goods names and the figures that set their
// prices, their share of the catalogue and how they are sold.
struct Category {
    const char* name;
    Words brands;      // empty: sold without a brand (fresh food)
    Words varieties;
    Words products;
    Words sizes;
    Words units;
    // Bounds of the log-uniform draw in shopPrice before it is rounded to shop prices.
    double priceLo, priceHi;
    // Used as a weight in the cumulative list that planGoods draws each goods' category from.
    int share;         // relative number of goods
    // Written to class.add_rate for the category's class row.
    int addRate;       // money per point
    // A weighed category's goods are sold by weight only when their drawn size is "散称"; goods with
    // other sizes are packs.
    bool weighed;      // sold by weight
    // The name becomes brand(variety), and neither the product word nor the brandless path is
    // used.
    bool parenVariety; // named "brand(variety)", as cigarettes are
};

// The list is built once, on the first call, and the same vector is then indexed by
// Goods::category and walked by insertCatalogue, so class rows go in the order of this list.
const std::vector<Category>& categories()
{
    // Shared by the five drink categories, so one brand name turns up across several kinds of
    // drink.
    static const Words drinkBrands = {"可口可乐", "百事", "农夫山泉", "康师傅", "统一", "娃哈哈", "怡宝",
                                      "王老吉", "加多宝", "元气森林", "汇源", "美汁源", "脉动", "东鹏",
                                      "雀巢", "维他", "三得利", "景田", "百岁山", "今麦郎", "健力宝",
                                      "北冰洋", "椰树", "露露", "六个核桃", "旺仔"};
    // Each entry follows Category's field order: name, brands, varieties, products, sizes, units,
    // price range, share, add rate, weighed, named with parentheses. 香烟 has one empty product word
    // and an add rate of 2, so its names are brand(variety) alone.
    static const std::vector<Category> list = {
        {"碳酸饮料", drinkBrands, {"原味", "无糖", "零度", "柠檬味", "橙味", "青柠味", "白桃味", "荔枝味", "葡萄味", "经典"},
         {"可乐", "汽水", "苏打水", "雪碧", "芬达", "气泡水", "盐汽水", "姜汁汽水"},
         {"330ml", "500ml", "600ml", "1.25L", "2L", "330ml*6", "330ml*24"}, {"瓶", "罐", "箱"}, 2.5, 60, 4, 1, false, false},
        {"果汁饮料", drinkBrands, {"100%", "鲜榨", "浓缩", "低糖", "果粒", "纯"},
         {"橙汁", "苹果汁", "葡萄汁", "桃汁", "芒果汁", "椰子汁", "山楂汁", "番茄汁", "西柚汁", "杏仁露", "核桃乳"},
         {"250ml", "330ml", "450ml", "1L", "1.5L", "250ml*12"}, {"瓶", "盒", "罐", "提"}, 3, 68, 3, 1, false, false},
        {"茶饮料", drinkBrands, {"冰", "无糖", "低糖", "茉莉", "柠檬", "蜂蜜", "青梅", "大麦", "经典"},
         {"绿茶", "红茶", "乌龙茶", "花茶", "柠檬茶", "奶茶", "凉茶", "麦茶", "普洱茶"},
         {"250ml", "330ml", "500ml", "1L", "1.5L"}, {"瓶", "罐", "盒"}, 3, 45, 3, 1, false, false},
        {"饮用水", drinkBrands, {"天然", "饮用", "纯净", "矿物质", "含气", "弱碱性"},
         {"矿泉水", "纯净水", "饮用水", "山泉水", "苏打水"},
         {"350ml", "550ml", "1.5L", "4L", "5L", "550ml*24"}, {"瓶", "桶", "箱"}, 1.5, 40, 2, 1, false, false},
        {"功能饮料", drinkBrands, {"牛磺酸", "维生素", "电解质", "强化型", "经典", "无糖"},
         {"能量饮料", "运动饮料", "维生素饮料", "功能饮料", "电解质水"},
         {"250ml", "500ml", "600ml"}, {"瓶", "罐"}, 4, 12, 2, 1, false, false},
        {"乳制品", {"伊利", "蒙牛", "光明", "君乐宝", "三元", "特仑苏", "安慕希", "纯甄", "旺仔", "养乐多", "新希望", "认养一头牛", "卡士"},
         {"全脂", "脱脂", "低脂", "高钙", "有机", "原味", "草莓味", "香蕉味", "黄桃燕麦", "红枣", "巧克力味"},
         {"纯牛奶", "酸奶", "早餐奶", "风味发酵乳", "乳酸菌饮品", "奶粉", "酸牛奶", "调制乳"},
         {"200ml", "250ml", "1L", "200g", "100g*8", "250ml*12", "400g"}, {"盒", "瓶", "袋", "提", "箱"}, 2.5, 89, 4, 1, false, false},
        {"冲调饮品", {"雀巢", "麦斯威尔", "香飘飘", "立顿", "南方", "桂格", "西麦", "维维", "冠生园", "G7", "三得利"},
         {"原味", "特浓", "丝滑", "低糖", "无糖", "红豆", "香芋", "麦香", "经典"},
         {"速溶咖啡", "即饮咖啡", "奶茶", "燕麦片", "黑芝麻糊", "豆奶粉", "蜂蜜", "红茶包", "藕粉"},
         {"15g*10", "13g*30", "400g", "500g", "1kg", "280ml"}, {"盒", "袋", "罐", "杯"}, 5, 99, 2, 1, false, false},
        {"啤酒", {"青岛", "雪花", "燕京", "哈尔滨", "百威", "珠江", "乌苏", "嘉士伯", "喜力", "崂山", "金星", "重庆"},
         {"纯生", "原浆", "干啤", "冰爽", "经典", "小麦", "黑", "淡爽", "清爽", "勇闯天涯"},
         {"啤酒", "精酿啤酒", "拉格啤酒"},
         {"330ml", "500ml", "600ml", "330ml*6", "500ml*12", "500ml*24"}, {"瓶", "罐", "箱", "提"}, 3, 150, 2, 2, false, false},
        {"白酒", {"茅台", "五粮液", "洋河", "汾酒", "泸州老窖", "牛栏山", "红星", "郎酒", "剑南春", "古井贡", "西凤", "老白干", "江小白", "舍得", "劲牌"},
         {"42度", "52度", "53度", "45度", "38度", "浓香型", "酱香型", "清香型", "陈酿", "珍品", "典藏"},
         {"白酒", "二锅头", "大曲", "特曲", "老窖", "陈酿酒", "小酒"},
         {"100ml", "125ml", "250ml", "475ml", "500ml", "500ml*6"}, {"瓶", "盒", "箱"}, 8, 1500, 3, 2, false, false},
        {"葡萄酒", {"张裕", "长城", "王朝", "威龙", "拉菲", "奔富", "通化", "莫高", "楼兰"},
         {"干红", "干白", "半干", "解百纳", "赤霞珠", "梅洛", "冰酒", "甜"},
         {"葡萄酒", "红酒", "起泡酒"},
         {"187ml", "375ml", "750ml", "750ml*6"}, {"瓶", "盒", "箱"}, 25, 680, 1, 2, false, false},
        {"膨化食品", {"乐事", "旺旺", "好丽友", "上好佳", "可比克", "品客", "盼盼", "卫龙", "口水娃", "亲亲", "咪咪", "浪味仙", "奇多"},
         {"原味", "番茄味", "黄瓜味", "烧烤味", "香辣味", "麻辣味", "海苔味", "芝士味", "青柠味", "牛排味", "鸡汁味", "蜂蜜黄油"},
         {"薯片", "虾条", "玉米棒", "雪饼", "仙贝", "米饼", "薯条", "锅巴", "妙脆角", "辣条", "爆米花"},
         {"40g", "70g", "75g", "104g", "135g", "150g", "22g*10"}, {"袋", "罐", "包", "盒"}, 1, 30, 5, 1, false, false},
        {"饼干糕点", {"奥利奥", "达利园", "好丽友", "康师傅", "嘉士利", "趣多多", "太平", "闲趣", "徐福记", "桃李", "盼盼", "三辉", "港荣", "稻香村"},
         {"原味", "巧克力味", "奶油味", "草莓味", "香草味", "抹茶味", "椰子味", "芝麻", "全麦", "无蔗糖", "咸味", "牛奶"},
         {"夹心饼干", "苏打饼干", "曲奇饼干", "威化饼干", "消化饼", "蛋黄派", "法式小面包", "蒸蛋糕", "月饼", "沙琪玛", "蛋卷", "桃酥", "吐司面包"},
         {"100g", "150g", "200g", "300g", "388g", "500g", "1kg"}, {"袋", "盒", "包", "罐"}, 2, 88, 6, 1, false, false},
        {"糖果巧克力", {"德芙", "士力架", "费列罗", "好时", "大白兔", "阿尔卑斯", "旺仔", "金丝猴", "徐福记", "绿箭", "益达", "炫迈", "喜之郎", "不二家", "怡口莲", "明治", "健达"},
         {"牛奶", "黑巧", "榛仁", "薄荷", "草莓", "香橙", "水果", "无糖", "酸奶", "抹茶", "太妃", "花生"},
         {"巧克力", "硬糖", "软糖", "棒棒糖", "口香糖", "奶糖", "果冻", "水果糖", "夹心糖", "喜糖", "润喉糖"},
         {"35g", "43g", "50g", "100g", "150g", "250g", "500g"}, {"袋", "盒", "条", "个", "瓶"}, 1, 128, 5, 1, false, false},
        {"坚果炒货", {"洽洽", "三只松鼠", "良品铺子", "百草味", "来伊份", "沃隆", "姚生记", "傻子", "天喔", "正林", "老街口", "甘源"},
         {"原味", "五香", "焦糖", "山核桃味", "奶香", "椒盐", "蟹黄味", "蒜香", "盐焗", "炭烧", "每日"},
         {"瓜子", "花生", "开心果", "腰果", "夏威夷果", "碧根果", "核桃", "杏仁", "松子", "混合坚果", "蚕豆", "青豆"},
         {"100g", "160g", "200g", "260g", "500g", "750g", "25g*30"}, {"袋", "罐", "盒"}, 3, 168, 4, 1, false, false},
        {"肉干肉脯", {"良品铺子", "三只松鼠", "周黑鸭", "绝味", "双汇", "科尔沁", "棒棒娃", "有友", "卫龙", "金锣", "雨润"},
         {"香辣", "麻辣", "五香", "原味", "卤味", "泡椒", "黑椒", "孜然", "蜜汁", "烧烤"},
         {"牛肉干", "猪肉脯", "鸭脖", "鸡爪", "凤爪", "火腿肠", "鸡腿", "鹌鹑蛋", "豆干", "鱼豆腐", "海带丝"},
         {"30g", "50g", "100g", "200g", "240g", "400g", "500g"}, {"袋", "盒", "根", "包"}, 1, 98, 4, 1, false, false},
        {"方便速食", {"康师傅", "统一", "今麦郎", "白象", "日清", "出前一丁", "五谷道场", "华丰", "农心", "三养", "白家", "阿宽", "好欢螺", "李子柒", "自嗨锅"},
         {"红烧牛肉", "老坛酸菜", "香辣牛肉", "鲜虾鱼板", "香菇炖鸡", "番茄鸡蛋", "藤椒牛肉", "酸辣", "海鲜", "火鸡", "麻辣", "葱香排骨"},
         {"方便面", "桶面", "拌面", "粉丝", "螺蛳粉", "酸辣粉", "自热火锅", "米线", "面皮", "粥"},
         {"85g", "100g", "120g", "5连包", "12桶", "110g*5", "400g"}, {"袋", "桶", "箱", "盒", "包"}, 2, 68, 5, 1, false, false},
        {"米面粮油", {"金龙鱼", "福临门", "鲁花", "五得利", "香满园", "十月稻田", "柴火大院", "中粮", "北大荒", "胡姬花", "多力", "长寿花", "西王", "古船"},
         {"东北", "五常", "泰国香", "长粒香", "特一", "高筋", "低筋", "富强", "压榨一级", "非转基因", "稻花香", "有机", "黄金比例"},
         {"大米", "面粉", "挂面", "花生油", "菜籽油", "玉米油", "调和油", "大豆油", "葵花籽油", "小米", "糯米", "玉米面"},
         {"500g", "1kg", "2.5kg", "5kg", "10kg", "900ml", "1.8L", "5L"}, {"袋", "桶", "瓶", "包"}, 4, 180, 5, 1, false, false},
        {"调味品", {"海天", "李锦记", "厨邦", "太太乐", "老干妈", "恒顺", "中盐", "千禾", "六月鲜", "王守义", "莲花", "味事达", "加加", "鹃城", "家乐", "保宁", "老恒和", "清香园"},
         {"金标", "特级", "一品", "薄盐", "零添加", "鲜味", "老抽", "生抽", "香辣", "陈酿", "原酿", "精制", "加碘", "无碘"},
         {"酱油", "陈醋", "米醋", "料酒", "食盐", "白糖", "鸡精", "味精", "蚝油", "豆瓣酱", "火锅底料", "辣椒酱", "十三香", "花椒", "八角", "芝麻油", "黄豆酱", "番茄酱", "腐乳"},
         {"200g", "250g", "350g", "400g", "500ml", "800ml", "1.28L", "1.9L", "40g"}, {"瓶", "袋", "包", "盒", "罐"}, 1.5, 45, 6, 1, false, false},
        {"南北干货", {"十月稻田", "富昌", "古松", "禾煜", "燕之坊", "北大荒", "西域美农", "楼兰蜜语", "好想你", "中粮"},
         {"东北", "新疆", "宁夏", "精选", "特级", "野生", "有机", "一级", "家乡"},
         {"木耳", "香菇", "红枣", "枸杞", "桂圆", "葡萄干", "绿豆", "红豆", "黄豆", "银耳", "莲子", "花生米", "粉条", "腐竹"},
         {"100g", "200g", "250g", "400g", "500g", "1kg"}, {"袋", "包", "盒"}, 5, 120, 3, 1, false, false},
        {"洗发护发", {"海飞丝", "飘柔", "潘婷", "清扬", "沙宣", "多芬", "力士", "霸王", "滋源", "拉芳", "蜂花", "阿道夫", "施华蔻", "欧莱雅", "舒蕾"},
         {"去屑", "柔顺", "丝质顺滑", "清爽控油", "滋养", "修护", "防脱", "无硅油", "薄荷", "人参", "樱花", "玫瑰"},
         {"洗发水", "护发素", "发膜", "洗护套装", "染发膏", "啫喱水", "发蜡"},
         {"80ml", "200ml", "400ml", "500ml", "750ml", "1L"}, {"瓶", "支", "套", "袋"}, 6, 120, 3, 1, false, false},
        {"口腔护理", {"佳洁士", "高露洁", "云南白药", "黑人", "中华", "舒适达", "冷酸灵", "两面针", "狮王", "纳爱斯", "竹盐", "参半"},
         {"美白", "防蛀", "清新", "薄荷", "草本", "抗敏", "护龈", "竹炭", "儿童", "柠檬", "绿茶", "超软毛"},
         {"牙膏", "牙刷", "漱口水", "牙线", "牙线棒", "电动牙刷头"},
         {"90g", "120g", "140g", "180g", "3支装", "500ml"}, {"支", "盒", "瓶", "套"}, 3, 128, 3, 1, false, false},
        {"沐浴清洁", {"舒肤佳", "六神", "力士", "多芬", "隆力奇", "强生", "上海", "滴露", "威露士", "卫宝", "妮维雅", "大宝", "郁美净"},
         {"纯白清香", "薄荷", "花露", "牛奶", "芦荟", "柠檬", "薰衣草", "玫瑰", "茉莉", "抑菌", "滋润", "清爽"},
         {"沐浴露", "香皂", "洗手液", "洗面奶", "花露水", "身体乳", "护手霜", "爽身粉", "面霜"},
         {"100g", "115g*3", "195ml", "300ml", "500ml", "720ml", "1L"}, {"瓶", "块", "盒", "袋", "支"}, 3, 89, 3, 1, false, false},
        {"衣物清洁", {"立白", "汰渍", "奥妙", "蓝月亮", "雕牌", "超能", "白猫", "碧浪", "威露士", "花王", "活力28", "好爸爸"},
         {"薰衣草", "除菌", "亮白", "深层洁净", "茉莉", "柠檬", "天然皂粉", "无磷", "机洗", "手洗", "护色", "浓缩"},
         {"洗衣液", "洗衣粉", "洗衣凝珠", "肥皂", "洗洁精", "柔顺剂", "消毒液", "衣领净", "油污净", "洁厕灵"},
         {"500g", "1kg", "1.5kg", "2kg", "3kg", "500ml", "1.08L", "228g*2"}, {"瓶", "袋", "桶", "块", "盒"}, 3, 80, 3, 1, false, false},
        {"纸品湿巾", {"心相印", "清风", "维达", "洁柔", "得宝", "舒洁", "植护", "斑布", "妮飘", "可心柔", "五月花", "漫花"},
         {"原木", "抽取式", "卷筒", "三层", "四层", "无香", "加厚", "婴儿", "湿厕纸", "迷你", "竹浆", "柔韧"},
         {"抽纸", "卷纸", "手帕纸", "湿巾", "厨房用纸", "面巾纸", "擦手纸"},
         {"3包", "6包", "10卷", "12卷", "10包", "80抽", "100抽*3", "20片"}, {"提", "包", "袋", "箱"}, 1, 60, 3, 1, false, false},
        {"女性护理", {"苏菲", "护舒宝", "七度空间", "高洁丝", "安尔乐", "洁婷", "自由点", "乐而雅", "ABC", "她研社"},
         {"日用", "夜用", "超薄", "棉柔", "网面", "超长", "迷你", "护垫", "安睡裤", "丝薄"},
         {"卫生巾", "护垫", "安睡裤", "卫生棉条"},
         {"8片", "10片", "16片", "20片", "24片", "40片"}, {"包", "盒"}, 5, 45, 1, 1, false, false},
        {"家居用品", {"美丽雅", "妙洁", "茶花", "禧天龙", "佳帮手", "洁丽雅", "三利", "金号", "双枪", "太力", "爱丽思", "宜洁"},
         {"加厚", "大号", "小号", "中号", "家用", "便携", "多功能", "耐用", "折叠", "抽绳", "彩色", "防滑"},
         {"垃圾袋", "保鲜膜", "保鲜袋", "衣架", "拖鞋", "毛巾", "雨伞", "水杯", "收纳盒", "拖把", "扫把", "抹布", "晾衣夹", "脸盆"},
         {"1个", "3个", "5卷", "10只", "30m", "50只", "100只"}, {"个", "卷", "包", "把", "条", "双"}, 2, 99, 3, 1, false, false},
        {"厨房用品", {"苏泊尔", "双枪", "爱仕达", "炊大皇", "张小泉", "十八子", "乐扣乐扣", "天喜", "富光", "希诺", "茶花", "康宁"},
         {"不锈钢", "陶瓷", "竹", "玻璃", "耐热", "家用", "加厚", "防烫", "密封", "木质"},
         {"筷子", "饭碗", "菜刀", "砧板", "锅铲", "汤勺", "保温杯", "保鲜盒", "炒锅", "蒸锅", "水壶", "盘子"},
         {"1个", "1双", "10双", "2只装", "4件套", "500ml"}, {"个", "双", "把", "套", "只"}, 3, 199, 2, 1, false, false},
        {"电池电料", {"南孚", "双鹿", "金霸王", "公牛", "欧普", "雷士", "飞利浦", "绿联", "品胜", "倍量", "德力西", "正泰"},
         {"5号", "7号", "碱性", "充电", "LED", "节能", "三孔", "五孔", "USB", "快充", "防水", "大功率"},
         {"电池", "插线板", "灯泡", "数据线", "充电器", "手电筒", "开关", "灯管", "蚊香液", "打火机"},
         {"2粒", "4粒", "10粒", "1.8m", "3m", "5W", "9W", "1个"}, {"板", "个", "只", "卡", "根", "盒"}, 1, 99, 2, 1, false, false},
        {"水果", {},
         {"红富士", "阿克苏", "烟台", "新疆", "海南", "云南", "赣南", "砀山", "广西", "精品", "特级", "进口", "本地", "有机"},
         {"苹果", "香蕉", "橙子", "葡萄", "西瓜", "梨", "猕猴桃", "火龙果", "芒果", "柚子", "橘子", "草莓", "樱桃", "桃子", "哈密瓜", "菠萝", "石榴", "柠檬", "李子", "荔枝"},
         {"散称", "500g", "1kg", "约2.5kg", "盒装"}, {"斤", "kg", "盒", "个"}, 2, 39, 3, 1, true, false},
        {"蔬菜", {},
         {"本地", "有机", "山东", "农家", "新鲜", "精品", "小", "大", "紫", "红", "青"},
         {"大白菜", "土豆", "西红柿", "黄瓜", "茄子", "青椒", "胡萝卜", "洋葱", "大蒜", "生姜", "芹菜", "菠菜", "生菜", "西兰花", "冬瓜", "南瓜", "豆角", "莲藕", "山药", "香菇", "金针菇", "豆芽"},
         {"散称", "500g", "盒装"}, {"斤", "kg", "把", "袋"}, 0.8, 19.8, 3, 1, true, false},
        {"肉禽蛋", {"双汇", "雨润", "金锣", "正大", "圣农", "温氏", "德青源", "黄天鹅", "大红门", "科尔沁"},
         {"冷鲜", "土", "散养", "精品", "黑", "精选", "去骨", "带皮", "新鲜", "农家"},
         {"五花肉", "里脊肉", "排骨", "猪蹄", "牛腱子", "牛腩", "羊肉卷", "鸡胸肉", "鸡翅", "鸡腿", "整鸡", "鸡蛋", "鸭蛋", "鹌鹑蛋", "肉馅"},
         {"散称", "500g", "1kg", "30枚", "10枚"}, {"斤", "kg", "盒", "袋"}, 5, 99, 2, 1, true, false},
        {"速冻食品", {"思念", "三全", "湾仔码头", "安井", "海霸王", "必品阁", "广州酒家", "龙凤", "正大", "大娘", "船歌鱼"},
         {"猪肉白菜", "猪肉大葱", "韭菜鸡蛋", "三鲜", "玉米猪肉", "芹菜猪肉", "黑芝麻", "花生", "豆沙", "鲜虾", "香菇鸡肉", "牛肉"},
         {"水饺", "汤圆", "馄饨", "包子", "手抓饼", "春卷", "鱼丸", "虾滑", "油条", "烧卖", "粽子", "蒸饺"},
         {"300g", "400g", "500g", "1kg", "20只", "30只"}, {"袋", "盒", "包"}, 6, 59, 3, 1, false, false},
        {"冷饮雪糕", {"伊利", "蒙牛", "和路雪", "五羊", "钟薛高", "八喜", "哈根达斯", "雀巢", "光明", "马迭尔", "天冰", "德氏"},
         {"巧克力", "香草", "草莓", "绿豆", "红豆", "牛奶", "抹茶", "芒果", "脆皮", "经典", "奶油", "椰子"},
         {"雪糕", "冰淇淋", "冰棍", "甜筒", "冰沙", "冰激凌杯", "冰砖", "棒冰", "奶昔"},
         {"65g", "75g", "80g", "100g", "450g", "8支装"}, {"支", "盒", "个", "杯", "袋"}, 1, 69, 2, 1, false, false},
        {"婴儿奶粉", {"飞鹤", "伊利", "美赞臣", "惠氏", "雅培", "贝因美", "君乐宝", "合生元", "爱他美", "澳优", "圣元", "完达山"},
         {"1段", "2段", "3段", "4段", "金装", "有机", "羊奶", "臻稚", "星飞帆", "启赋", "舒适", "智护"},
         {"婴儿配方奶粉", "较大婴儿配方奶粉", "幼儿配方奶粉", "儿童成长奶粉", "米粉", "营养米粉"},
         {"400g", "700g", "800g", "900g", "1.2kg", "225g"}, {"罐", "盒", "袋"}, 38, 468, 1, 1, false, false},
        {"婴儿用品", {"帮宝适", "好奇", "花王", "妈咪宝贝", "大王", "巴布豆", "全棉时代", "贝亲", "可优比", "强生", "红色小象", "袋鼠妈妈"},
         {"S码", "M码", "L码", "XL码", "XXL码", "超薄", "拉拉裤", "夜用", "新生儿", "纯棉", "婴儿", "宝宝"},
         {"纸尿裤", "拉拉裤", "湿巾", "奶瓶", "奶嘴", "护臀膏", "润肤露", "洗发沐浴露", "隔尿垫", "棉柔巾", "爽身粉"},
         {"20片", "36片", "52片", "80片", "120ml", "200ml", "1个"}, {"包", "个", "瓶", "盒", "支"}, 8, 199, 2, 1, false, false},
        {"香烟", {"中华", "玉溪", "芙蓉王", "黄鹤楼", "云烟", "红塔山", "利群", "南京", "苏烟", "黄金叶", "白沙", "红河", "贵烟", "真龙", "长白山", "七匹狼"},
         {"软", "硬", "细支", "中支", "爆珠", "精品", "金", "蓝", "经典", "新版", "软蓝", "硬红"},
         {""},
         {"20支", "条装"}, {"包", "条"}, 5, 450, 2, 2, false, true},
        {"文具", {"晨光", "得力", "真彩", "齐心", "百乐", "斑马", "马培德", "国誉", "广博", "三菱", "中华", "白雪"},
         {"黑色", "蓝色", "红色", "0.5mm", "0.38mm", "A4", "A5", "B5", "2B", "HB", "彩色", "加厚"},
         {"中性笔", "圆珠笔", "铅笔", "橡皮", "笔记本", "作业本", "文件夹", "胶带", "固体胶", "订书机", "便利贴", "笔芯", "修正带", "尺子"},
         {"1支", "10支", "1本", "5本", "1个", "12色"}, {"支", "本", "个", "盒", "卷"}, 0.5, 49, 2, 1, false, false},
    };
    // The reference stays valid for the whole run because the list is a function-local static.
    return list;
}

// Two-character surnames sit in the same list, so a name may start with two characters.
const Words kSurnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭",
                         "何", "高", "林", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹", "彭", "曾",
                         "肖", "田", "董", "袁", "潘", "于", "蒋", "蔡", "余", "杜", "叶", "程", "苏", "魏", "吕", "丁",
                         "任", "沈", "姚", "卢", "姜", "崔", "钟", "谭", "陆", "汪", "范", "金", "石", "廖", "贾", "夏",
                         "欧阳", "司马", "诸葛"};
// planMembers takes one of these for every member and a second one for about 60% of them.
const Words kGivenChars = {"伟", "芳", "娜", "秀", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛",
                           "明", "超", "秀英", "霞", "平", "刚", "桂", "英", "华", "玉", "兰", "文", "辉", "建", "国", "红",
                           "梅", "鹏", "飞", "鑫", "宇", "浩", "欣", "怡", "婷", "雪", "琳", "晨", "佳", "子", "涵", "轩",
                           "博", "宁", "思", "雨", "嘉", "俊", "慧", "颖", "凯", "帆", "志", "海", "春", "燕", "丹", "萍"};
// Also used as the address of each supplier.
const Words kTowns = {"城关镇", "东城街道", "西城街道", "南湖街道", "北苑街道", "新华街道", "解放街道", "河西街道"};
// Combined with a town and a house number to make a member's address.
const Words kStreets = {"建设路", "人民路", "中山路", "解放路", "幸福路", "文化路", "胜利路", "和平路", "新华路", "光明街",
                        "朝阳路", "长江路", "黄河路", "学府路", "滨河路"};

// A member type and its discount rate, in percent.
struct MemberType {
    const char* name;
    // Written to disrate.mrate and to each member's discount_rate and discount, for example 95 for
    // a 银卡会员.
    int rate;
};
// The first entry takes about 60% of the members in planMembers; the other three share the rest
// evenly.
const std::vector<MemberType> kMemberTypes = {{"普通会员", 100}, {"银卡会员", 95}, {"金卡会员", 90}, {"钻石会员", 85}};

// ---------------------------------------------------------------------------------------------

struct Options {
    // Required; parseArgs stops with the usage text if no folder is given.
    QString folder;
    // Goods rows to plan; parseArgs caps this at 10,000,000, a limit the barcode and card formulas
    // rely on.
    int64_t goods = 100000;
    // Orders over the three years; zero is allowed only together with zero lines.
    int64_t orders = 250000;
    // Total order lines; it must be at least the number of orders, because every order gets one
    // line.
    int64_t lines = 1000000;
    // Member rows to plan; also capped at 10,000,000.
    int64_t members = 20000;
    // Purchase lines spread over the days by insertStockRecords.
    int64_t purchases = 300000;
    // Seeds all three random streams, each with its own xor so the streams differ.
    uint64_t seed = 1;
    // The last day of orders; the first day lies three years before it plus one day.
    QDate until = QDate::currentDate();
};

// One planned goods row, kept in memory until insertCatalogue writes it and records its rowid.
struct Goods {
    // Kept as byte arrays in the form they are bound to the insert.
    QByteArray barcode, name, shortname, goodsNo, guige, unit, inDate;
    // Index into categories(), also used for the class name.
    int category = 0;
    double cost = 0, price = 0, price2 = 0, tprice = 0;   // tprice 0: no special price
    // The amount inserted is stockLeft + sold, so once the stock trigger subtracts every line the
    // row ends at stockLeft.
    double stockLeft = 0;     // stock after every planned sale
    // Returns count negative here, so a goods sold 5 times and returned once has sold 4.
    double sold = 0;          // net quantity of the planned lines
    // Written as -1 for true and 0 for false.
    bool hidden = false, ifdis = true, ifaddup = true, weighed = false;
    // The goods row's rowid, 0 until insertCatalogue sets it; every later insert that names goods
    // binds it.
    int64_t id = 0;
};

// One planned member; spending and visits are filled by planLines and the join date by
// settleStock.
struct Member {
    // The dates are filled by settleStock; birthday and addr stay empty for members who drew none.
    QByteArray cardId, name, tel, birthday, addr, fromDate, endDate, mtype;
    QByteArray wxCardId;   // about one member in ten has a WeChat member card
    // The discount rate of the member's type.
    int rate = 100;
    // Written as -1 for a lunar birthday, else 0.
    bool lunar = false;
    // recharge is a multiple of 100, or 0 for members who never topped up; spent adds every order
    // total, so returns lower it.
    double recharge = 0, balance = 0, spent = 0;
    // Counts only orders that are not returns.
    int visits = 0;
    // Day index of the member's earliest order, or -1 while no order names them.
    int firstDay = -1;
};

// A planned order line, kept in one flat vector and sliced per order by Order::firstLine and
// lineCount.
struct Line {
    // Index into m_goods, not a rowid.
    int goods;
    // Negative on a return; weighed goods carry up to three decimals.
    double qty;
    // Unit price times quantity, rounded to cents.
    double subtotal;
};

// One planned order; m_orders is sorted by key, which is both its time and its order number.
struct Order {
    int64_t key = 0;     // seconds since 00:00 of the first day
    // Index into m_members, or -1 for a sale without a member.
    int member = -1;
    // All lines of a return have negative quantities, so its total is negative.
    bool isReturn = false;
    // Written as the admin user's name as seller instead of the cashier's.
    bool byAdmin = false;
    // Written to the send column as -1 when true and 0 otherwise.
    bool sent = true;
    int pay = 0;         // 0 cash, 1 WeChat, 2 Alipay, 3 other (bank card), 4 member card
    // Together with lineCount this marks the order's lines in m_lines.
    size_t firstLine = 0;
    int lineCount = 0;
    // total sums the rounded subtotals; cost sums cost times quantity; both are rounded to cents
    // at the end.
    double total = 0, cost = 0;
};

// EAN-13 with its check digit from 12 digits.
QByteArray ean13(const QByteArray& twelve)
{
    // Weights 1 and 3 alternate from the left over the 12 digits. For "690000000001": 6×1 + 9×3 +
    // 1×3 = 36, and the check digit is (10 − 6) % 10 = 4, giving "6900000000014".
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
    // The outer % 10 turns a check of 10 into 0 when the weighted sum is already a multiple of 10.
    return twelve + char('0' + (10 - sum % 10) % 10);
}

// Only digits and dashes come out, so Latin-1 holds them as they are.
QByteArray dayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")).toLatin1(); }

// Draws a price log-uniformly between lo and hi, so cheap and dear goods are equally common per
// factor of price, then rounds it the way shelf prices look.
double shopPrice(Rng& rng, double lo, double hi)
{
    // With lo 2.5, hi 60 and u 0.5: 2.5 × √24 ≈ 12.25.
    const double p = lo * std::pow(hi / lo, rng.uniform());
    // Below 10 the price goes to the nearest half, but never below 0.5: 3.27 becomes round(6.54) /
    // 2 = 3.5.
    if (p < 10)
        return std::max(0.5, std::round(p * 2) / 2);
    // From 10 up to 100 the whole part is kept and one of the endings .0, .5, .8 or .9 is drawn,
    // so 12.25 becomes 12, 12.5, 12.8 or 12.9.
    if (p < 100) {
        static const std::vector<double> cents = {0.0, 0.5, 0.8, 0.9};
        return std::floor(p) + rng.pick(cents);
    }
    // From 100 on, prices are whole.
    return std::round(p);
}

// Plans the whole database in memory from the seeds, then writes it through prepared statements;
// plan() must run before insert(), because every insert reads the planned vectors.
class Generator {
public:
    // m_days counts both ends. With until 2024-06-30, m_first is 2021-07-01 and m_days is 1096.
    // m_days is built from m_first, which works because members are initialised in declaration
    // order. m_o is a reference, so the Options must outlive the generator.
    Generator(const Options& o, const tl::store::NewDbSettings& users)
        : m_o(o), m_rng(o.seed), m_extra(o.seed ^ 0x5A1E5B0B5ull), m_stock(o.seed ^ 0x570C4ull),
          m_first(o.until.addYears(-3).addDays(1)), m_days(int(m_first.daysTo(o.until)) + 1),
          m_cashier(users.cashierName.toUtf8()), m_admin(users.adminName.toUtf8())
    {
    }

    // All planning draws come from m_rng one after another, so this order must stay. Goods and
    // members come first, because orders pick members and lines pick goods, and settleStock needs
    // the lines and each member's first day.
    void plan()
    {
        planGoods();
        planMembers();
        planOrders();
        planLines();
        settleStock();
    }

    // Catalogue first, because its rowids go into every later row; members before top-ups and
    // orders, because both write card ids. All of this runs inside the caller's transaction.
    void insert(sqlite3* db)
    {
        const auto t0 = tl::bench::Clock::now();
        insertCatalogue(db);
        std::printf("  goods, classes, special prices: %.1f s\n", tl::bench::msSince(t0) / 1000);
        const auto t1 = tl::bench::Clock::now();
        insertMembers(db);
        insertTopUps(db);
        std::printf("  members and top-ups: %.1f s\n", tl::bench::msSince(t1) / 1000);
        const auto t2 = tl::bench::Clock::now();
        insertOrders(db);
        std::printf("  orders and lines (stock trigger in place): %.1f s\n", tl::bench::msSince(t2) / 1000);
        const auto t3 = tl::bench::Clock::now();
        insertStockRecords(db);
        std::printf("  suppliers, purchases, movements, pack pairs: %.1f s\n", tl::bench::msSince(t3) / 1000);
    }

private:
    // Refers to the caller's Options, which must outlive the generator.
    const Options& m_o;
    // The main stream: all planning, the stock settling and the points exchanged in insertMembers.
    Rng m_rng;
    Rng m_extra;   // salespeople and top-ups: a stream of their own, so the other rows stay as they were
    Rng m_stock;   // suppliers, purchases, movements and pack pairs: another stream of their own
    // Day index 0 of the order keys and the base for every planned date.
    QDate m_first;
    // Number of days from m_first to the end day, both included.
    int m_days;
    // The user names from newdb.ini, written as seller of orders and top-ups.
    QByteArray m_cashier, m_admin;
    std::vector<Goods> m_goods;
    std::vector<Member> m_members;
    std::vector<Order> m_orders;
    std::vector<Line> m_lines;
    // A permutation of goods indices; planLines draws ranks skewed toward its start, so its first
    // entries sell most.
    std::vector<int> m_goodsByPopularity;
    // A permutation of member indices; planOrders picks low ranks more often.
    std::vector<int> m_membersByActivity;

    // Fills m_goods: category, name, codes, prices, flags and final stock for each row, then the
    // popularity order.
    void planGoods()
    {
        const auto& cats = categories();
        // Cumulative category shares for drawWeighted.
        std::vector<double> cum;
        double acc = 0;
        for (const Category& c : cats)
            cum.push_back(acc += c.share);

        // A random start in [0, 10^10) for the barcode serials.
        const uint64_t barcodeOffset = m_rng.next() % 10000000000ull;
        m_goods.resize(size_t(m_o.goods));
        for (int64_t i = 0; i < m_o.goods; ++i) {
            Goods& g = m_goods[size_t(i)];
            // The category is drawn in proportion to its share, so a category of share 6 gets
            // about twice the goods of one of share 3.
            g.category = int(drawWeighted(m_rng, cum));
            const Category& c = cats[size_t(g.category)];

            QString name;
            // Categories with brands always brand their packed goods; a weighed category with
            // brands (肉禽蛋) brands half of them; brandless categories never do. The chance is drawn
            // only for weighed categories.
            const bool branded = !c.brands.empty() && (!c.weighed || m_rng.chance(0.5));
            // Variety, product and size are drawn for every goods, in this order, whatever name
            // form is used.
            const QString variety = QString::fromUtf8(m_rng.pick(c.varieties));
            const QString product = QString::fromUtf8(m_rng.pick(c.products));
            const QString size = QString::fromUtf8(m_rng.pick(c.sizes));
            // With parenVariety the product word is dropped: brand + "(" + variety + ")".
            if (c.parenVariety)
                name = QString::fromUtf8(m_rng.pick(c.brands)) + QLatin1Char('(') + variety + QLatin1Char(')');
            else
                name = (branded ? QString::fromUtf8(m_rng.pick(c.brands)) : QString()) + variety + product;
            // About 35% of names end in their size; for "散称" no chance is drawn, so the draw count
            // differs by size.
            if (size != QStringLiteral("散称") && m_rng.chance(0.35))
                name += size;
            g.name = name.toUtf8();
            // The short name is the name's pinyin initials from PinyinInitials, upper-cased.
            g.shortname = PinyinInitials(name).toUpper().toUtf8();
            // The size is always stored as guige, even when the name leaves it out.
            g.guige = size.toUtf8();
            // Only the "散称" size of a weighed category makes the goods weighed; "500g" fruit is
            // sold as a pack.
            g.weighed = c.weighed && size == QStringLiteral("散称");
            static const Words weightUnits = {"斤", "kg"};
            // Weighed goods take 斤 or kg; others take one of the category's units. Either way one
            // draw is made.
            g.unit = m_rng.pick(g.weighed ? weightUnits : c.units);

            // "69" (China) + a 10-digit number unique per goods + check digit.
            const uint64_t serial = (uint64_t(i) * 7919347ull + barcodeOffset) % 10000000000ull;
            // "69" + the serial padded to ten digits + the check digit. 7919347 is odd and not a
            // multiple of 5, so it shares no factor with 10^10 and distinct indices below 10^10
            // give distinct serials; goods are capped far below that.
            g.barcode = ean13("69" + QByteArray::number(qulonglong(serial)).rightJustified(10, '0'));
            // Goods numbers run 100001, 100002, … in planning order.
            g.goodsNo = QByteArray::number(qlonglong(100001 + i));

            // The shelf price for non-members.
            g.price = shopPrice(m_rng, c.priceLo, c.priceHi);
            // Cost lies between 55% and 85% of the price, in cents.
            g.cost = round2(g.price * (0.55 + 0.3 * m_rng.uniform()));
            // Two of five factors leave the member price equal to the shelf price.
            static const std::vector<double> memberFactor = {1.0, 1.0, 0.98, 0.95, 0.9};
            // A price of 12.9 with factor 0.95 gives round1(12.255) = 12.3; the floor keeps it at
            // least 0.1.
            g.price2 = std::max(0.1, round1(g.price * m_rng.pick(memberFactor)));
            // Each flag gets its own draw, so about 3% are hidden, 85% discountable and 90% earn
            // points.
            g.hidden = m_rng.chance(0.03);
            g.ifdis = m_rng.chance(0.85);
            g.ifaddup = m_rng.chance(0.9);
            // About 2% of goods get a special price of 70% to 90% of the shelf price, at least
            // 0.1.
            if (m_rng.chance(0.02))
                g.tprice = std::max(0.1, round1(g.price * (0.7 + 0.2 * m_rng.uniform())));
            // The goods entered from a year before the first day up to 30 days before the last
            // day, between 08:00 and 20:59; max(0, …) keeps the upper end from falling below day 0
            // for short spans. Example: "2022-03-14 09:05:07".
            g.inDate = dayText(m_first.addDays(m_rng.range(-365, std::max(0, m_days - 30)))) + ' ' +
                       QByteArray::number(m_rng.range(8, 20)).rightJustified(2, '0') + ':' +
                       QByteArray::number(m_rng.range(0, 59)).rightJustified(2, '0') + ':' +
                       QByteArray::number(m_rng.range(0, 59)).rightJustified(2, '0');
            // Weighed goods end with 0 to 20 units in cents; others end with 0 to 120, or with 3%
            // chance a negative stock of 1 to 5.
            if (g.weighed)
                g.stockLeft = round2(20 * m_rng.uniform());
            else
                g.stockLeft = m_rng.chance(0.03) ? -m_rng.range(1, 5) : m_rng.range(0, 120);
        }

        // Popularity: a random order of the goods; ranks near the top sell far more often.
        m_goodsByPopularity.resize(m_goods.size());
        // Start from 0, 1, 2, … and shuffle with m_rng, so popularity does not follow category or
        // goods number.
        std::iota(m_goodsByPopularity.begin(), m_goodsByPopularity.end(), 0);
        shuffle(m_goodsByPopularity);
    }

    // Fills m_members: card ids, names, phones, birthdays, addresses, type and recharge, then the
    // activity order.
    void planMembers()
    {
        // A random start in [0, 9×10^7) for the card numbers.
        const uint64_t cardOffset = m_rng.next() % 90000000ull;
        m_members.resize(size_t(m_o.members));
        for (int64_t i = 0; i < m_o.members; ++i) {
            Member& m = m_members[size_t(i)];
            // Eight-digit card numbers from 10000000 to 99999999. 48271 shares no factor with
            // 90,000,000 (odd, not a multiple of 3 or 5), so distinct indices below 9×10^7 give
            // distinct numbers; members are capped below that.
            m.cardId = QByteArray::number(qulonglong(10000000ull + (uint64_t(i) * 48271ull + cardOffset) % 90000000ull));
            // Some shops print letters on their cards; one member in ten has a WeChat card. Both
            // follow from the index, so the other rows stay as they were.
            if (i % 10 == 7)
                m.cardId.prepend("VIP");
            // % binds tighter than +, so the number is 300000000 + (i × 7919 mod 600000000), nine
            // digits from 300000000 up; 7919 shares no factor with 600,000,000, so the ids differ
            // between members.
            if (i % 10 == 3)
                m.wxCardId = "WXC" + QByteArray::number(qulonglong(300000000ull + uint64_t(i) * 7919ull % 600000000ull));
            // Surname plus one given character, and about 60% of members get a second one.
            QString name = QString::fromUtf8(m_rng.pick(kSurnames)) + QString::fromUtf8(m_rng.pick(kGivenChars));
            if (m_rng.chance(0.6))
                name += QString::fromUtf8(m_rng.pick(kGivenChars));
            m.name = name.toUtf8();
            // A two-digit prefix plus nine random digits makes an eleven-digit mobile number
            // starting with 1.
            static const Words mobile = {"13", "15", "17", "18", "19"};
            QByteArray tel = m_rng.pick(mobile);
            for (int d = 0; d < 9; ++d)
                tel += char('0' + m_rng.below(10));
            m.tel = tel;
            // About 85% of members have a birthday, stored as "M月D日" without padding.
            if (m_rng.chance(0.85)) {
                const int month = m_rng.range(1, 12);
                m.lunar = m_rng.chance(0.12);
                // Lunar months are taken as 30 days; solar ones use the year 2000, a leap year, so
                // February allows the 29th.
                const int days = m.lunar ? 30 : QDate(2000, month, 1).daysInMonth();
                m.birthday = (QString::number(month) + QStringLiteral("月") + QString::number(m_rng.range(1, days)) +
                              QStringLiteral("日"))
                                 .toUtf8();
            }
            // About 30% of members get an address: town + street + house number 1..300 + 号.
            if (m_rng.chance(0.3))
                m.addr = (QString::fromUtf8(m_rng.pick(kTowns)) + QString::fromUtf8(m_rng.pick(kStreets)) +
                          QString::number(m_rng.range(1, 300)) + QStringLiteral("号"))
                             .toUtf8();
            // 60% take the first type; the rest get 1 + below(3), one of the other three evenly.
            const size_t t = m_rng.chance(0.6) ? 0 : size_t(1 + m_rng.below(int64_t(kMemberTypes.size()) - 1));
            m.mtype = kMemberTypes[t].name;
            m.rate = kMemberTypes[t].rate;
            // About 40% of members recharged 100 to 2000 in hundreds; their balance is a random
            // part of it, in cents.
            if (m_rng.chance(0.4)) {
                m.recharge = 100.0 * m_rng.range(1, 20);
                m.balance = round2(m.recharge * m_rng.uniform());
            }
        }
        // The activity order, shuffled like the goods popularity.
        m_membersByActivity.resize(m_members.size());
        std::iota(m_membersByActivity.begin(), m_membersByActivity.end(), 0);
        shuffle(m_membersByActivity);
    }

    // Draws each order's second from weighted days and hours, makes the seconds distinct and
    // sorted, and draws each order's flags, member and payment.
    void planOrders()
    {
        // With no orders m_orders stays empty and planLines returns at once.
        if (m_o.orders == 0)
            return;
        // Orders per day: a shop that grows over the three years, busier at weekends and around
        // the Spring Festival, with day-to-day noise.
        std::vector<double> dayCum;
        double acc = 0;
        for (int d = 0; d < m_days; ++d) {
            const QDate day = m_first.addDays(d);
            // Growth runs from 0.7 on day 0 to 1.3 on the last day; on day 547 of 1096 it is 0.7 +
            // 0.6 × 547 / 1095 ≈ 1.0. max(1, …) avoids dividing by zero for a one-day span.
            double w = 0.7 + 0.6 * d / std::max(1, m_days - 1);
            const int dow = day.dayOfWeek();
            // Qt numbers Monday 1 to Sunday 7: Saturday weighs 1.3, Sunday 1.25, Friday 1.1.
            w *= dow == 6 ? 1.3 : dow == 7 ? 1.25 : dow == 5 ? 1.1 : 1.0;
            if (day.month() == 1 || day.month() == 2)
                w *= 1.15;
            // A noise factor of 0.85 to 1.15 for each day.
            w *= 0.85 + 0.3 * m_rng.uniform();
            dayCum.push_back(acc += w);
        }
        // Times of day 7:00-21:59, peaks at noon and after work.
        static const std::vector<double> hourWeight = {2, 4, 5, 6, 8, 9, 7, 5, 5, 6, 9, 10, 9, 7, 4};
        std::vector<double> hourCum;
        acc = 0;
        for (double w : hourWeight)
            hourCum.push_back(acc += w);

        std::vector<int64_t> keys(size_t(m_o.orders));
        // Day 10, hour index 5 (12:00) and second 1234 give 10 × 86400 + 12 × 3600 + 1234 =
        // 908434.
        for (int64_t& k : keys) {
            const int64_t day = int64_t(drawWeighted(m_rng, dayCum));
            const int64_t hour = 7 + int64_t(drawWeighted(m_rng, hourCum));
            k = day * 86400 + hour * 3600 + m_rng.below(3600);
        }
        // The order number is the time to the second: two orders never share a second.
        std::sort(keys.begin(), keys.end());
        for (size_t i = 1; i < keys.size(); ++i)
            keys[i] = std::max(keys[i], keys[i - 1] + 1);

        m_orders.resize(keys.size());
        // Orders are numbered in time order, so i also measures how far through the three years
        // the order lies.
        for (size_t i = 0; i < keys.size(); ++i) {
            Order& o = m_orders[i];
            o.key = keys[i];
            // About 2% returns, 15% entered by the admin, 85% marked sent.
            o.isReturn = m_rng.chance(0.02);
            o.byAdmin = m_rng.chance(0.15);
            o.sent = m_rng.chance(0.85);
            // About 30% of orders name a member when there are any.
            if (!m_members.empty() && m_rng.chance(0.3)) {
                const double u = m_rng.uniform();
                // u² favours the start of the activity order: u = 0.5 gives the entry a quarter of
                // the way in. u stays below 1, so the index stays in range.
                o.member = m_membersByActivity[size_t(double(m_members.size()) * u * u)];
            }
            // Mobile payments take over from cash as the years pass.
            const double t = double(i) / double(keys.size());
            // WeChat rises from 28% to 40% and Alipay from 17% to 23%; 3% go to other payment and
            // the rest to cash.
            const double wx = 0.28 + 0.12 * t, ali = 0.17 + 0.06 * t, other = 0.03;
            const double r = m_rng.uniform();
            // At t = 0, r = 0.4 is not below 0.28 but is below 0.45, so the order is paid by
            // Alipay (2).
            o.pay = r < wx ? 1 : r < wx + ali ? 2 : r < wx + ali + other ? 3 : 0;
            // A quarter of the orders of members who recharged pay by member card instead,
            // whatever was drawn above.
            if (o.member >= 0 && m_members[size_t(o.member)].recharge > 0 && m_rng.chance(0.25))
                o.pay = 4;
        }
    }

    // Decides each order's line count, then draws its lines' goods, quantities and prices, and
    // adds the totals to the order and its member.
    void planLines()
    {
        if (m_orders.empty())
            return;
        // Basket sizes: every order has one line; the other lines go to orders in proportion to a
        // skewed weight, giving many small baskets and a few large ones (at most kMaxLines while
        // there is room for the lines elsewhere).
        constexpr int kMaxLines = 60;
        // Every order starts with one line; parseArgs guarantees at least as many lines as orders.
        std::vector<int> count(m_orders.size(), 1);
        std::vector<double> cum;
        cum.reserve(m_orders.size());
        double acc = 0;
        for (size_t i = 0; i < m_orders.size(); ++i) {
            // −log(1 − u) is an exponential draw with mean 1; u stays below 1, so the logarithm is
            // finite.
            const double w = -std::log(1.0 - m_rng.uniform());
            // Sales weigh 0.001 + w^1.5, which gives a long tail of big baskets; returns weigh
            // only 0.05 × w, so they seldom get more than one line.
            cum.push_back(acc += 0.001 + (m_orders[i].isReturn ? 0.05 * w : std::pow(w, 1.5)));
        }
        // The cap holds only while lines average at most 30 per order, leaving room below 60 for
        // the redraw loop; with more lines the cap is dropped.
        const bool capped = m_o.lines <= int64_t(m_orders.size()) * kMaxLines / 2;
        // Each of the lines beyond the first of each order goes to one order drawn by weight.
        for (int64_t extra = m_o.lines - int64_t(m_orders.size()); extra > 0; --extra) {
            size_t i = drawWeighted(m_rng, cum);
            // Redraws while the drawn order is full.
            while (capped && count[i] >= kMaxLines)
                i = drawWeighted(m_rng, cum);
            ++count[i];
        }

        m_lines.reserve(size_t(m_o.lines));
        for (size_t i = 0; i < m_orders.size(); ++i) {
            Order& o = m_orders[i];
            // Lines are appended order by order, so each order's lines are contiguous.
            o.firstLine = m_lines.size();
            o.lineCount = count[i];
            double total = 0, cost = 0;
            for (int k = 0; k < count[i]; ++k) {
                const double u = m_rng.uniform();
                // u³ favours the most popular goods more strongly than members: u = 0.5 lands an
                // eighth of the way into the popularity order.
                const int gi = m_goodsByPopularity[size_t(double(m_goods.size()) * u * u * u)];
                const Goods& g = m_goods[size_t(gi)];
                double qty;
                // Weighed goods take 0.2 to 3.0 units, kept to three decimals.
                if (g.weighed)
                    qty = std::round((0.2 + 2.8 * m_rng.uniform()) * 1000) / 1000;
                else {
                    const double r = m_rng.uniform();
                    // Packed goods: 1 for 75% of lines, 2 for 15%, otherwise 3 to 6.
                    qty = r < 0.75 ? 1 : r < 0.9 ? 2 : m_rng.range(3, 6);
                }
                if (o.isReturn)
                    qty = -qty;
                // Members pay the member price; a special price applies to anyone when it is
                // lower.
                double unit = o.member >= 0 ? g.price2 : g.price;
                if (g.tprice > 0)
                    unit = std::min(unit, g.tprice);
                // Price 3.5 × quantity 2 gives 7.00; on a return the subtotal is −7.00.
                const double subtotal = round2(unit * qty);
                m_lines.push_back({gi, qty, subtotal});
                total += subtotal;
                // Cost is summed unrounded and rounded once for the order.
                cost += g.cost * qty;
            }
            o.total = round2(total);
            o.cost = round2(cost);
            if (o.member >= 0) {
                Member& m = m_members[size_t(o.member)];
                // Returns do not count as visits, but their negative totals still lower the
                // member's spending.
                if (!o.isReturn)
                    ++m.visits;
                m.spent += o.total;
                // Orders run in key order, so the first order seen gives the member's earliest
                // day.
                if (m.firstDay < 0)
                    m.firstDay = int(o.key / 86400);
            }
        }
    }

    // Stock before the lines are inserted: what is left afterwards plus what the lines take away.
    void settleStock()
    {
        // Net quantity per goods over all lines, returns subtracting; insertCatalogue adds it to
        // the final stock.
        for (const Line& l : m_lines)
            m_goods[size_t(l.goods)].sold += l.qty;
        // Members with orders joined 0 to 200 days before their first order, but never before day
        // −365; members without orders joined on any day from −365 to the last. This uses m_rng,
        // so it must stay after planLines.
        for (Member& m : m_members) {
            const int joined = m.firstDay >= 0 ? std::max(-365, m.firstDay - int(m_rng.range(0, 200)))
                                               : int(m_rng.range(-365, m_days - 1));
            const QDate from = m_first.addDays(joined);
            m.fromDate = dayText(from);
            // Membership ends ten years after joining.
            m.endDate = dayText(from.addYears(10));
        }
    }

    // Fisher–Yates from the end: each position i − 1 is swapped with a random position in 0..i −
    // 1, so every permutation is equally likely.
    template <class T>
    void shuffle(std::vector<T>& v)
    {
        for (size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[size_t(m_rng.below(int64_t(i)))]);
    }

    // Writes classes and member types, then goods rows, recording each rowid in Goods::id for
    // later inserts, and special prices.
    void insertCatalogue(sqlite3* db)
    {
        // One class row per category, in categories() order.
        Stmt cls(db, "insert into class(class_name,add_rate) values(?1,?2)");
        for (const Category& c : categories())
            cls.bind(1, c.name).bind(2, c.addRate).exec();
        Stmt type(db, "insert into disrate(mtype,mrate) values(?1,?2)");
        for (const MemberType& t : kMemberTypes)
            type.bind(1, t.name).bind(2, t.rate).exec();

        // sold is inserted as 0 and remark as empty text; the stock trigger raises sold as the
        // lines go in.
        Stmt goods(db,
                   "insert into goods(barcode,name,costprice,price,price2,amount,sold,class_name,goods_no,in_date,"
                   "guige,remark,ifdis,ifaddup,hide,unit,shortname) "
                   "values(?1,?2,?3,?4,?5,?6,0,?7,?8,?9,?10,'',?11,?12,?13,?14,?15)");
        Stmt tejia(db, "insert into tejia(goods_id,tprice) values(?1,?2)");
        const auto& cats = categories();
        for (Goods& g : m_goods) {
            // amount is bound as stockLeft + sold: with 10 left and 7 sold the row starts at 17
            // and ends at 10 once every line has gone in.
            goods.bind(1, g.barcode)
                .bind(2, g.name)
                .bind(3, g.cost)
                .bind(4, g.price)
                .bind(5, g.price2)
                .bind(6, round2(g.stockLeft + g.sold))
                .bind(7, cats[size_t(g.category)].name)
                .bind(8, g.goodsNo)
                .bind(9, g.inDate)
                .bind(10, g.guige)
                .bind(11, g.ifdis ? -1 : 0)
                .bind(12, g.ifaddup ? -1 : 0)
                .bind(13, g.hidden ? -1 : 0)
                .bind(14, g.unit)
                .bind(15, g.shortname)
                .exec();
            // The rowid is taken at once, before the next insert changes it.
            g.id = sqlite3_last_insert_rowid(db);
            // Only goods with a special price get a tejia row.
            if (g.tprice > 0)
                tejia.bind(1, g.id).bind(2, g.tprice).exec();
        }
    }

    // Records only: the planned stock already includes what they stand for.
    void insertStockRecords(sqlite3* db)
    {
        // Every record below names a random goods, so an empty catalogue writes none of them.
        if (m_goods.empty())
            return;
        static const char* const kSupplierWords[] = {"华联", "百信", "恒通", "万家", "永辉", "金源", "鑫达", "康华"};
        static const char* const kSupplierKinds[] = {"食品批发", "日用品", "粮油", "饮料", "烟酒", "副食"};
        // Forty suppliers; the name's trailing number keeps their names distinct.
        const int suppliers = 40;
        Stmt sup(db, "insert into supplier(sup_name,tel,contact,addr) values(?1,?2,?3,?4)");
        for (int i = 0; i < suppliers; ++i) {
            // The word arrays are copied into temporary vectors so pick can draw from them; each
            // name is word + kind + number + 号.
            const QString name = QString::fromUtf8(m_stock.pick(std::vector<const char*>(std::begin(kSupplierWords), std::end(kSupplierWords))))
                + QString::fromUtf8(m_stock.pick(std::vector<const char*>(std::begin(kSupplierKinds), std::end(kSupplierKinds))))
                + QString::number(i + 1) + QStringLiteral("号");
            // "13" followed by a number from 100000000 to 999999998 gives an eleven-digit phone
            // number.
            sup.bind(1, name).bind(2, QByteArray("13") + QByteArray::number(100000000 + m_stock.below(899999999)))
                .bind(3, QString::fromUtf8(m_stock.pick(kSurnames)) + QStringLiteral("经理"))
                .bind(4, QString::fromUtf8(m_stock.pick(kTowns)))
                .exec();
        }
        // The suppliers are taken as the forty rowids ending at the last insert.
        const int64_t firstSupplier = sqlite3_last_insert_rowid(db) - suppliers + 1;

        // Purchases: one batch a day ("JH" + date + number), lines spread evenly; on some days a
        // second batch whose name differs from the first only in case.
        Stmt in(db, "insert into goodsIn(in_no,barcode,costprice,amount,in_date,pifa_id,goods_id) values(?1,?2,?3,?4,?5,?6,?7)");
        // With 300,000 purchases over 1096 days this is 273 lines a day; it is at least 1.
        const int64_t perDay = std::max<int64_t>(1, m_o.purchases / m_days);
        int64_t written = 0;
        // Stops once every purchase is written, so with fewer purchases than days the later days
        // get none.
        for (int d = 0; d < m_days && written < m_o.purchases; ++d) {
            const QDate day = m_first.addDays(d);
            // The batch name is "JH" + yyyyMMdd + "-01", for example "JH20240101-01".
            const QByteArray batch = "JH" + day.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "-01";
            // About 5% of days get a twin batch; one supplier serves each day.
            const bool twin = m_stock.chance(0.05);
            const int64_t supplier = firstSupplier + m_stock.below(suppliers);
            // The last day takes the remainder so the total equals --purchases: 300000 − 1095 ×
            // 273 = 1065 lines.
            const int64_t count = d == m_days - 1 ? m_o.purchases - written : std::min(perDay, m_o.purchases - written);
            for (int64_t k = 0; k < count; ++k) {
                const Goods& g = m_goods[size_t(m_stock.below(int64_t(m_goods.size())))];
                // On a twin day every odd-numbered line uses the lower-case name, "jh20240101-01".
                const QByteArray name = twin && k % 2 ? batch.toLower() : batch;
                // Times fall between 08:00 and 18:59 with seconds 00.
                const QByteArray at = dayText(day) + ' ' + QByteArray::number(m_stock.range(8, 18)).rightJustified(2, '0') + ':'
                    + QByteArray::number(m_stock.range(0, 59)).rightJustified(2, '0') + ":00";
                // Each line copies the goods' barcode, cost and rowid and buys 1 to 48.
                in.bind(1, name).bind(2, g.barcode).bind(3, g.cost).bind(4, int64_t(m_stock.range(1, 48))).bind(5, at)
                    .bind(6, supplier).bind(7, g.id).exec();
                ++written;
            }
        }

        // Five reasons, drawn by index.
        static const char* const kReasons[] = {"损坏", "退货", "自用", "赠送", "其他"};
        Stmt change(db, "insert into goodschange(barcode,amount,reason,change_date,remark,goods_id,name,guige) "
                        "values(?1,?2,?3,?4,'',?5,?6,?7)");
        // At most 5000 movements, and no more than five per goods.
        const int64_t changes = std::min<int64_t>(5000, int64_t(m_goods.size()) * 5);
        for (int64_t i = 0; i < changes; ++i) {
            const Goods& g = m_goods[size_t(m_stock.below(int64_t(m_goods.size())))];
            // Each movement takes 1 to 5 units on a random day, with the goods' name and size
            // copied into the row.
            change.bind(1, g.barcode).bind(2, int64_t(m_stock.range(1, 5))).bind(3, kReasons[m_stock.below(5)])
                .bind(4, dayText(m_first.addDays(m_stock.below(m_days)))).bind(5, g.id).bind(6, g.name).bind(7, g.guige).exec();
        }

        // Links a larger pack to a smaller goods with a multiple.
        Stmt pair(db, "insert into goodsSplit(goods_id1,goods_id2,multiple) values(?1,?2,?3)");
        // Up to 500 tries, and no more than half the goods.
        const int64_t pairs = std::min<int64_t>(500, int64_t(m_goods.size()) / 2);
        for (int64_t i = 0; i < pairs; ++i) {
            const Goods& big = m_goods[size_t(m_stock.below(int64_t(m_goods.size())))];
            const Goods& small = m_goods[size_t(m_stock.below(int64_t(m_goods.size())))];
            // Drawing the same goods twice skips the pair, so fewer than the limit may be written;
            // the draws were still made.
            if (big.id == small.id)
                continue;
            // The multiple is one of 6, 10, 12, 20 or 24.
            pair.bind(1, big.id).bind(2, small.id).bind(3, int64_t(m_stock.pick(std::vector<int>{6, 10, 12, 20, 24}))).exec();
        }
    }

    // Writes one member row per planned member, with points derived from spending; status is −1
    // and email and remark are empty text.
    void insertMembers(sqlite3* db)
    {
        Stmt member(db,
                    "insert into member(card_id,addup,buy_times,exchange,discount_rate,status,fromdate,enddate,discount,"
                    "name,tel,birthday,lunar,addr,email,mtype,totalrecharge,balance,remark,wxcardid) "
                    "values(?1,?2,?3,?4,?5,-1,?6,?7,?8,?9,?10,?11,?12,?13,'',?14,?15,?16,'',?17)");
        for (Member& m : m_members) {
            // Points are whole money spent, never below zero even when returns outweigh purchases.
            const double points = std::max(0.0, std::floor(m.spent));
            // Up to 30% of points count as exchanged. Spent 523.6 gives 523 points; with u = 0.5,
            // floor(78.45) = 78 are exchanged and 445 remain as addup.
            const double exchanged = std::floor(points * 0.3 * m_rng.uniform());
            // discount_rate and discount both take the type's rate.
            member.bind(1, m.cardId)
                .bind(2, points - exchanged)
                .bind(3, m.visits)
                .bind(4, int64_t(exchanged))
                .bind(5, m.rate)
                .bind(6, m.fromDate)
                .bind(7, m.endDate)
                .bind(8, m.rate)
                .bind(9, m.name)
                .bind(10, m.tel)
                .bind(11, m.birthday)
                .bind(12, m.lunar ? -1 : 0)
                .bind(13, m.addr)
                .bind(14, m.mtype)
                .bind(15, m.recharge)
                .bind(16, m.balance);
            // Members without a WeChat card get NULL in wxcardid rather than empty text.
            if (m.wxCardId.isEmpty())
                member.bindNull(17);
            else
                member.bind(17, m.wxCardId);
            member.exec();
        }
    }

    // Each member's recharged total as one to three top-ups between joining and the last day,
    // some with a gift.
    void insertTopUps(sqlite3* db)
    {
        // Each top-up row records card id, amount, seller, time and gift, with an empty remark.
        Stmt topUp(db, "insert into recharge_his(card_id,recharge,seller,recharge_date,remark,gifts) "
                       "values(?1,?2,?3,?4,'',?5)");
        // The last day of the order span; no top-up falls after it.
        const QDate last = m_first.addDays(m_days - 1);
        for (const Member& m : m_members) {
            // Members who never recharged have no top-ups.
            if (m.recharge <= 0)
                continue;
            // The recharge counted in hundreds, at least 1 for a member who recharged.
            const int hundreds = int(m.recharge / 100);
            // One to three parts, but never more parts than hundreds, so each part can hold at
            // least 100.
            const int parts = int(std::min<int64_t>(hundreds, m_extra.range(1, 3)));
            int left = hundreds;
            // Top-ups start on the member's join day; the clamp keeps span from going negative.
            QDate from = QDate::fromString(QString::fromLatin1(m.fromDate), QStringLiteral("yyyy-MM-dd"));
            if (from > last)
                from = last;
            const int span = int(from.daysTo(last));
            for (int i = 0; i < parts; ++i) {
                // Each part leaves at least one hundred for every part still to come. With 5
                // hundreds in 3 parts: the first draws 1..3, say 2; the second draws 1..2, say 1;
                // the last takes the 2 left, so the parts sum to 500.
                const int share = i == parts - 1 ? left : int(m_extra.range(1, left - (parts - 1 - i)));
                left -= share;
                const double amount = 100.0 * share;
                // About 30% of top-ups carry a gift of a tenth of the amount, floored.
                const double gift = m_extra.chance(0.3) ? std::floor(amount * 0.1) : 0.0;
                // A day anywhere from joining to the last day, both included.
                const QDate day = from.addDays(span > 0 ? m_extra.below(span + 1) : 0);
                // Times between 08:00:00 and 21:59:59, zero-padded.
                const QByteArray when = day.toString(QStringLiteral("yyyy-MM-dd")).toLatin1()
                                        + QStringLiteral(" %1:%2:%3")
                                              .arg(m_extra.range(8, 21), 2, 10, QLatin1Char('0'))
                                              .arg(m_extra.below(60), 2, 10, QLatin1Char('0'))
                                              .arg(m_extra.below(60), 2, 10, QLatin1Char('0'))
                                              .toLatin1();
                // About 20% of top-ups name the admin as seller, the rest the cashier.
                topUp.bind(1, m.cardId).bind(2, amount).bind(3, m_extra.chance(0.2) ? m_admin : m_cashier)
                    .bind(4, when).bind(5, gift).exec();
            }
        }
    }

    // Six salespeople; about a third of the orders name one of them.
    void insertSalespeople(sqlite3* db)
    {
        // Six fixed names, numbered 001 to 006 in this order.
        static const char* names[] = {"王芳", "李娜", "张伟", "刘洋", "陈静", "杨磊"};
        // Each salesperson starts with amount 0 and an empty remark.
        Stmt sales(db, "insert into sales(sales_No,sales_name,amount,remark) values(?1,?2,0,'')");
        for (int i = 0; i < 6; ++i)
            sales.bind(1, QByteArray::number(i + 1).rightJustified(3, '0')).bind(2, names[i]).exec();
    }

    // Writes salespeople, then every order followed by its lines; each line insert passes through
    // the stock trigger that main checks for.
    void insertOrders(sqlite3* db)
    {
        insertSalespeople(db);
        // The six salespeople are taken as the six rowids ending at the last insert.
        const int64_t firstSales = sqlite3_last_insert_rowid(db) - 5;
        // Placeholder ?12 sits in the sales_id position; wxtransfer and alitransfer are always 0.
        Stmt order(db,
                   "insert into orderlist(order_id,card_id,total_cost,total_money,seller,sales_id,order_date,yinlian,"
                   "cash,send,weixin,zhifb,wxtransfer,alitransfer) "
                   "values(?1,?2,?3,?4,?5,?12,?6,?7,?8,?9,?10,?11,0,0)");
        Stmt line(db, "insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values(?1,?2,?3,?4,?5)");

        // Days of the orders; a crowded last evening may push an order past midnight.
        std::vector<QDate> dates(m_orders.empty() ? 0 : size_t(m_orders.back().key / 86400) + 1);
        for (size_t d = 0; d < dates.size(); ++d)
            dates[d] = m_first.addDays(qint64(d));
        // Large enough for the eleven-character number and the nineteen-character time plus their
        // terminators.
        char orderId[32];
        char when[32];
        for (const Order& o : m_orders) {
            const QDate& d = dates[size_t(o.key / 86400)];
            const int secs = int(o.key % 86400);
            // Splits the seconds of the day: 50829 gives 14:07:09.
            const int h = secs / 3600, mi = secs / 60 % 60, s = secs % 60;
            // The order number: "yyMMddhhmmss" without its first character.
            std::snprintf(orderId, sizeof orderId, "%d%02d%02d%02d%02d%02d", d.year() % 10, d.month(), d.day(), h, mi, s);
            // The same moment as text: "2024-03-05 14:07:09".
            std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), h, mi, s);

            // Sales without a member get an empty card id. Only the column of the payment kind
            // holds the total; a member-card payment (4) leaves all five money columns at 0.
            order.bind(1, orderId)
                .bind(2, o.member >= 0 ? m_members[size_t(o.member)].cardId : QByteArray(""))
                .bind(3, o.cost)
                .bind(4, o.total)
                .bind(5, o.byAdmin ? m_admin : m_cashier)
                .bind(6, when)
                .bind(7, o.pay == 3 ? o.total : 0.0)
                .bind(8, o.pay == 0 ? o.total : 0.0)
                .bind(9, o.sent ? -1 : 0)
                .bind(10, o.pay == 1 ? o.total : 0.0)
                .bind(11, o.pay == 2 ? o.total : 0.0)
                .bind(12, m_extra.chance(0.35) ? firstSales + m_extra.below(6) : int64_t(-1))
                .exec();
            // Lines go in after their order, with the order number, the goods' barcode and rowid,
            // quantity and subtotal.
            for (size_t k = o.firstLine; k < o.firstLine + size_t(o.lineCount); ++k) {
                const Line& l = m_lines[k];
                const Goods& g = m_goods[size_t(l.goods)];
                line.bind(1, orderId).bind(2, g.barcode).bind(3, l.qty).bind(4, l.subtotal).bind(5, g.id).exec();
            }
        }
    }
};

// Prints the problem, if any, and the usage line to stderr, then exits with status 2 without
// returning.
[[noreturn]] void usage(const char* problem = nullptr)
{
    if (problem)
        std::fprintf(stderr, "gen_bigdb: %s\n", problem);
    std::fprintf(stderr,
                 "usage: gen_bigdb <program folder> [--goods N] [--orders N] [--lines N] [--members N] [--seed S] "
                 "[--purchases N] [--until yyyy-MM-dd]\n");
    std::exit(2);
}

// Reads one folder and the options, each option followed by its value, then checks the
// combination; any problem ends the program through usage.
Options parseArgs(const QStringList& args)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // A word without "--" is the folder; a second one is an error.
        if (!a.startsWith(QLatin1String("--"))) {
            if (!o.folder.isEmpty())
                usage("more than one folder given");
            o.folder = a;
            continue;
        }
        // An option as the last word has no value and is rejected.
        if (i + 1 >= args.size())
            usage(qPrintable(a + QStringLiteral(" needs a value")));
        const QString v = args[++i];
        // --until must be an exact yyyy-MM-dd date; it does not go through the number check.
        if (a == QLatin1String("--until")) {
            o.until = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
            if (!o.until.isValid())
                usage("--until needs a date yyyy-MM-dd");
            continue;
        }
        bool ok = false;
        // Negative numbers are rejected, so --seed takes 0 up to the largest qlonglong.
        const qlonglong n = v.toLongLong(&ok);
        if (!ok || n < 0)
            usage(qPrintable(a + QStringLiteral(" needs a number of 0 or more")));
        if (a == QLatin1String("--goods"))
            o.goods = n;
        else if (a == QLatin1String("--orders"))
            o.orders = n;
        else if (a == QLatin1String("--lines"))
            o.lines = n;
        else if (a == QLatin1String("--members"))
            o.members = n;
        else if (a == QLatin1String("--seed"))
            o.seed = uint64_t(n);
        else if (a == QLatin1String("--purchases"))
            o.purchases = n;
        else
            usage(qPrintable(QStringLiteral("unknown option ") + a));
    }
    // No folder: the usage text alone, without a problem line.
    if (o.folder.isEmpty())
        usage();
    // Limits on the row counts, which the barcode and card-number formulas rely on.
    if (o.goods > 10000000 || o.members > 10000000 || o.orders > 10000000 || o.lines > 100000000 || o.purchases > 100000000)
        usage("numbers too large");
    // planLines starts every order with one line, so fewer lines than orders is impossible.
    if (o.lines < o.orders)
        usage("every order needs at least one line: --lines must not be below --orders");
    // With no orders lines have nowhere to go.
    if (o.orders == 0 && o.lines > 0)
        usage("lines need orders");
    // Lines draw goods from the catalogue, so they need at least one.
    if (o.goods == 0 && o.lines > 0)
        usage("lines need goods");
    return o;
}

}  // namespace

// Prepares the program folder and its settings, creates a fresh database, plans the rows in memory
// and inserts them all in one transaction, removing the file again if anything throws.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parseArgs(app.arguments().mid(1));
    const auto start = tl::bench::Clock::now();

    // mkpath(".") creates the folder and any missing parents; an existing folder is fine.
    QDir dir(o.folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "gen_bigdb: cannot create %s\n", qPrintable(o.folder));
        return 1;
    }
    const QString dbPath = dir.absoluteFilePath(QStringLiteral("dat.db"));
    // An existing database is never overwritten.
    if (QFileInfo::exists(dbPath)) {
        std::fprintf(stderr, "gen_bigdb: %s exists; remove it to generate a new one\n", qPrintable(dbPath));
        return 1;
    }
    // The resources come from the source folder fixed when the program was built.
    const QString resources = QStringLiteral(TILLORA_SOURCE_DIR "/resources/");
    for (const char* name : {"keys.ini", "newdb.ini"}) {
        const QString target = dir.absoluteFilePath(QString::fromLatin1(name));
        // QFile::copy does not overwrite, so an old copy is removed first.
        QFile::remove(target);
        if (!QFile::copy(resources + QString::fromLatin1(name), target)) {
            std::fprintf(stderr, "gen_bigdb: cannot copy %s%s\n", qPrintable(resources), name);
            return 1;
        }
    }
    // Both files must be complete before any key is used or the database is created.
    const tl::KeySettings keys = tl::KeySettings::load(dir.absoluteFilePath(QStringLiteral("keys.ini")));
    const auto users = tl::store::NewDbSettings::load(dir.absoluteFilePath(QStringLiteral("newdb.ini")));
    if (!keys.valid || !users.valid) {
        std::fprintf(stderr, "gen_bigdb: keys.ini or newdb.ini incomplete\n");
        return 1;
    }
    // Must precede currentKey(), which the database creation and the connection both use.
    tl::setKeySettings(keys);

    std::printf("gen_bigdb: %lld goods, %lld members, %lld orders, %lld lines, seed %llu, orders up to %s\n",
                qlonglong(o.goods), qlonglong(o.members), qlonglong(o.orders), qlonglong(o.lines),
                qulonglong(o.seed), qPrintable(o.until.toString(QStringLiteral("yyyy-MM-dd"))));
    try {
        // Creates the schema, trigger included, and the users from newdb.ini.
        tl::store::createFreshDatabase(dbPath, tl::currentKey(), users);

        // Planning happens before the connection opens; only insert touches the database.
        Generator gen(o, users);
        const auto planStart = tl::bench::Clock::now();
        gen.plan();
        std::printf("  planned in memory: %.1f s\n", tl::bench::msSince(planStart) / 1000);

        tl::db::Connection conn;
        conn.open(dbPath, tl::currentKey());
        conn.setCacheSize(-262144);   // 256 MiB: goods and the growing indexes stay in memory
        // Without the trigger every goods would keep stockLeft + sold as its amount and sold would
        // stay 0, so generation stops here.
        if (!tl::db::objectExists(conn, QStringLiteral("detail_after_insertnew")))
            throw tl::db::DbError(QStringLiteral("the stock trigger is missing from the fresh database"));
        // Every insert shares this one transaction, committed only after all of them succeed.
        tl::db::Transaction tx(conn);
        gen.insert(conn.handle());
        const auto commitStart = tl::bench::Clock::now();
        // The commit is timed on its own, apart from the inserts.
        tx.commit();
        std::printf("  commit: %.1f s\n", tl::bench::msSince(commitStart) / 1000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen_bigdb: %s\n", e.what());
        // Any failure, including one inside the transaction, removes the partly written file.
        QFile::remove(dbPath);
        return 1;
    }
    // Prints the total time since start and the file size in MiB.
    std::printf("gen_bigdb: %s written in %.1f s (%.1f MiB)\n", qPrintable(dbPath), tl::bench::msSince(start) / 1000,
                double(QFileInfo(dbPath).size()) / (1024.0 * 1024.0));
    return 0;
}
